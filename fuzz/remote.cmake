# The remote-package layer's readers of outside bytes: the ranged answer's length headers.
orvane_fuzz(remote_ranges SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_ranges.cpp DEPS Remotepackage)
