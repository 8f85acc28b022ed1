# One 640 x 360 CPU-raster picture of 64 textured grid meshes (2,048 triangles each) in perspective
# with depth test, "Unlit/Texture"; heap allocations per steady picture.
# Against Mesa's off-screen renderer, one thread (a peer only: the licence check keeps it there).
orvane_bench(raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_bench.cpp DEPS Platform)
if(TARGET PkgConfig::OSMESA)
  target_link_libraries(bench_raster PRIVATE PkgConfig::OSMESA)
  target_compile_definitions(bench_raster PRIVATE ORVANE_HAVE_OSMESA=1)
endif()
