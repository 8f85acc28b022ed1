# One 640 x 360 CPU-raster picture of 64 textured grid meshes (2,048 triangles each) in perspective
# with depth test, "Unlit/Texture"; heap allocations per steady picture.
orvane_bench(raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_bench.cpp DEPS Platform)
