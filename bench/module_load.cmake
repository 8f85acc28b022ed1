# Verify and Load of a 4 MiB module against what any loader pays: SHA-512 of its bytes and a plain
# dlopen of a copy on disk.
add_library(bench_module_big MODULE ${CMAKE_CURRENT_LIST_DIR}/modules/big_module.cpp)
target_link_libraries(bench_module_big PRIVATE Platform)
set_target_properties(bench_module_big PROPERTIES PREFIX "" OUTPUT_NAME big LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-modules)
orvane_bench(module_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_load_bench.cpp DEPS Platform OpenSSL::Crypto ${CMAKE_DL_LIBS})
add_dependencies(bench_module_load bench_module_big)
target_compile_definitions(bench_module_load PRIVATE ORVANE_BENCH_MODULE="${CMAKE_BINARY_DIR}/bench-modules/big.so")
