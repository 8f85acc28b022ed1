# The block window stepped by a moving camera against a plain window diff over a hash set of ids.
orvane_bench(scene_blocks SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_blocks_bench.cpp DEPS OrvaneEngineScene Platform)
