# Road strips over arbitrary settings and node lists.
orvane_fuzz(water_roads SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_roads.cpp DEPS OrvaneEngineWater Platform)
