# The object pool's hand-out against instantiating, and its FIFO list against std::deque.
orvane_bench(pools SOURCES ${CMAKE_CURRENT_LIST_DIR}/pools_bench.cpp DEPS OrvaneClient)
