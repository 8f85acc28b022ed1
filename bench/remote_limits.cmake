# The nested speed limits of the package queues over a local nginx: each queue's rate against its
# own limit under the queue manager's, and unlimited queues against the manager's limit.
orvane_bench(remote_limits SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_limits_bench.cpp DEPS Remotepackage DevServer)
