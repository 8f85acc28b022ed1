# Remote packages: StreamCrc against zlib's crc32 over one 256 MiB file, both unpacks against
# `unzip -o -q` of the same content, and the catalogue of 10,000 packages read and written.
orvane_bench(remote_packages SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_packages_bench.cpp DEPS Remotepackage ZLIB::ZLIB)
