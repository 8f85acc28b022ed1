# Our 2D FFT against FFTW's single-precision in-place transform, and the CPU ocean's frame step
# against two transforms of its size.
orvane_bench(water SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_bench.cpp DEPS OrvaneEngineWater Platform)
if(TARGET PkgConfig::FFTW3F)
  target_link_libraries(bench_water PRIVATE PkgConfig::FFTW3F)
  target_compile_definitions(bench_water PRIVATE ORVANE_HAVE_FFTW=1)
endif()
# The river object: build and drape of 10,000 samples against a plain-loop floor.
target_sources(bench_water PRIVATE ${CMAKE_CURRENT_LIST_DIR}/water_river_bench.cpp)

# The river sampler and the several-segment strip builder against plain loops filling the same
# arrays (their ratios printed by PrintRiverStripFigures at the end of the run).
target_sources(bench_water PRIVATE ${CMAKE_CURRENT_LIST_DIR}/water_strips_bench.cpp)

# Roads: build and drape of a long road against the river strips over the same samples.
target_sources(bench_water PRIVATE ${CMAKE_CURRENT_LIST_DIR}/water_road_bench.cpp)

# The GPU ocean's frame on the compute stand-ins against a CPU reference of the same frame.
target_sources(bench_water PRIVATE ${CMAKE_CURRENT_LIST_DIR}/water_gpu_bench.cpp)
target_link_libraries(bench_water PRIVATE OrvaneSampleShaders)
