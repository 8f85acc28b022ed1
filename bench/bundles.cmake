# Opening a bundle and loading 1,000 small assets against reading the same entries with libzip.
orvane_bench(bundles SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundles_bench.cpp DEPS Platform PkgConfig::LIBZIP)
