# Opening a bundle and loading 1,000 small assets against reading the same entries with libzip;
# the bundle manager's name tree against a linear search, its frame step against a plain loop.
orvane_bench(bundles SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundles_bench.cpp DEPS Platform OrvaneClient PkgConfig::LIBZIP)
