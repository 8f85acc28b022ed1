# JSON objects of 1,000 to 100,000 keys: parse time per key stays flat.
orvane_bench(json SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp DEPS Platform)
