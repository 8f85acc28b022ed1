# River and road nodes with their strip parameters: the samplers, the corner smoothing, the
# river strip builders and the road strips, caps on.
orvane_fuzz(water_strips SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_strips.cpp DEPS OrvaneEngineWater)
# "RoadConfig" bytes: read, every road created, smoothed, draped and saved back.
orvane_fuzz(water_road_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_road_config.cpp DEPS OrvaneEngineWater)

# Packed node texts with byte keys at the river and road record sizes.
orvane_fuzz(water_packed_nodes SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_packed_nodes.cpp DEPS OrvaneEngineWater)

# "RiverConfig" bytes: read record by record, every river created, draped, saved back.
orvane_fuzz(water_river_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_river_config.cpp DEPS OrvaneEngineWater)
