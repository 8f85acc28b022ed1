# Region-ID map loader on arbitrary bytes.
orvane_fuzz(spatial_region SOURCES ${CMAKE_CURRENT_LIST_DIR}/spatial_region.cpp DEPS OrvaneEngineCore Platform)
