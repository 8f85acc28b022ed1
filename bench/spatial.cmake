# Point quadtree against a brute-force scan; region-map lookups on a chunk-cache hit and a miss.
orvane_bench(spatial SOURCES ${CMAKE_CURRENT_LIST_DIR}/spatial_bench.cpp DEPS OrvaneEngineCore Platform)
