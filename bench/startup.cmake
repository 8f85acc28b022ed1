# Process start to the hand-off of the hot version's code (the player against the dev server as
# back end and nginx serving a patch of 200 files), beside `curl --parallel` fetching that patch.
orvane_bench(startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp DEPS DevServer Platform)
target_compile_definitions(bench_startup PRIVATE ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
                           ORVANE_CONTENT_DIR="${ORVANE_CONTENT_DIR}")
add_dependencies(bench_startup player content served_content patchlist)
