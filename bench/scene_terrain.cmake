# Draping a 10,000-vertex strip by height data against a plain sampling loop, and a downward ray
# onto a 2,048-triangle mesh collider against a plain loop over its triangles; the terrain layer's
# frame step against the block window alone; the map information's grid lookup against the blocks.
orvane_bench(scene_terrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_terrain_bench.cpp DEPS OrvaneEngineScene Platform)
