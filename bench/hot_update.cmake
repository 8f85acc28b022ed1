# The hot update's need-list check over a populated patch folder against plain file_size calls.
orvane_bench(hot_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/hot_update_bench.cpp DEPS VornSDK)
