# The rich text against the plain text on one chat message; its scanners against std::regex.
orvane_bench(ui_rich_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_rich_text_bench.cpp DEPS OrvaneBridge)
