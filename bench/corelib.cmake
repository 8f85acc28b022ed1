# Core logger, ConcurrentQueue against a mutex-guarded deque, MessageCenter and TimerManager.
orvane_bench(corelib SOURCES ${CMAKE_CURRENT_LIST_DIR}/corelib_bench.cpp DEPS OrvaneEngineCore)
