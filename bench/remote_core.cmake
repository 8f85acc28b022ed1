# Remote-package core: snapshot enumeration against a copy under a mutex, pooled 1 MiB buffers
# against make_shared, and quota asks alone and with 16 contending threads.
orvane_bench(remote_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_core_bench.cpp DEPS Remotepackage)
