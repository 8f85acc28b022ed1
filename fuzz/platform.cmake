# Engine-layer readers of packed content: templates (scene-file objects with field values and
# references) and PNG headers.
orvane_fuzz(platform_template SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_template.cpp DEPS Platform)
# Zip archives over memory and the SDK's unpack routine into a scratch folder, caps on.
orvane_fuzz(platform_zip SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_zip.cpp DEPS VornSDK)
# Terrain height data (.terraindata): JSON with Base64 samples, every cap checked.
orvane_fuzz(platform_terrain_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_terrain_data.cpp DEPS Platform)
# The text layout over any UTF-16 text (bytes in pairs) and settings from the first four bytes:
# every unit gets its quad up to the cap, every vertex finite, the preferred sizes too.
orvane_fuzz(platform_text_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_text_layout.cpp DEPS Platform)
# PNG pictures (layer masks, height and blend textures) through the decoder's caps.
orvane_fuzz(platform_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_png.cpp DEPS Platform)
# Cube maps and meshes of the sky's built-in resources (hot updates).
orvane_fuzz(platform_cubemap SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_cubemap.cpp DEPS Platform)
orvane_fuzz(platform_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_mesh.cpp DEPS Platform)
