# The downloader against `curl --parallel` on the same files from one local nginx, and its MD5
# check against md5sum.
orvane_bench(download SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp DEPS VornSDK DevServer)
