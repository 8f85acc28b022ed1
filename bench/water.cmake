# Our 2D FFT against FFTW's single-precision in-place transform, and the CPU ocean's frame step
# against two transforms of its size.
orvane_bench(water SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_bench.cpp DEPS OrvaneEngineWater Platform)
if(TARGET PkgConfig::FFTW3F)
  target_link_libraries(bench_water PRIVATE PkgConfig::FFTW3F)
  target_compile_definitions(bench_water PRIVATE ORVANE_HAVE_FFTW=1)
endif()
# The river object: build and drape of 10,000 samples against a plain-loop floor.
target_sources(bench_water PRIVATE ${CMAKE_CURRENT_LIST_DIR}/water_river_bench.cpp)
