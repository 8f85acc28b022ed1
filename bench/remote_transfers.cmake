# Transport downloads against curl on the same files from one local nginx, and the global
# limiter's windows against its limit.
orvane_bench(remote_transfers SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_transfers_bench.cpp DEPS Remotepackage DevServer)
