# Unpacking a 200 MiB archive of mixed entries through the SDK's zip helper, a step per frame,
# against Info-ZIP `unzip -o -q` of the same archive.
orvane_bench(unzip SOURCES ${CMAKE_CURRENT_LIST_DIR}/unzip_bench.cpp DEPS VornSDK)
