# The engine layer's JSON parser (native answers, server lists, scene files, settings).
orvane_fuzz(platform_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_json.cpp DEPS Platform)
