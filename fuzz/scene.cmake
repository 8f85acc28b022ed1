# The scene configuration record as the world reads it (world option, then Validate), and the
# older scenes' whole-terrain record.
orvane_fuzz(scene_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_config.cpp DEPS OrvaneEngineScene)
# A block's map-information record (its texture keys go through the resource store).
orvane_fuzz(scene_map_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_map_info.cpp DEPS OrvaneEngineScene)
# A block's cut-off file ("_bt"): counts and layer indices bounded before anything is sized.
orvane_fuzz(scene_cutoff SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_cutoff.cpp DEPS OrvaneEngineScene)
