# The frame loop over the application frame's base behaviour against plain behaviours.
orvane_bench(app SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp DEPS OrvaneClient)
