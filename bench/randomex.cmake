# The seedable random source against the standard library's Mersenne Twister.
orvane_bench(randomex SOURCES ${CMAKE_CURRENT_LIST_DIR}/randomex_bench.cpp DEPS OrvaneClient)
