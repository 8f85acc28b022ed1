# Package groups: the main-thread cost of a running group of 1,000 packages (transfers stubbed)
# against starting and completing the same requests by hand.
orvane_bench(remote_groups SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_groups_bench.cpp DEPS Remotepackage)
