# The extra-file downloader against curl fetching the same files from one local nginx.
orvane_bench(webassets SOURCES ${CMAKE_CURRENT_LIST_DIR}/webassets_bench.cpp DEPS OrvaneClient DevServer)
