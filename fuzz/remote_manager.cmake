# The package manager's readers of its own cache files: the downloaded flags and the copy names.
orvane_fuzz(remote_cache_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_cache_files.cpp DEPS Remotepackage)
