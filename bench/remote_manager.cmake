# Package manager: the flags file written whole against a plain truncate-and-write, and a version
# change over 10,000 cached files with half of them kept.
orvane_bench(remote_manager SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_manager_bench.cpp DEPS Remotepackage DevServer)
