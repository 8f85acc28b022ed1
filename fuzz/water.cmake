# River and road nodes with their strip parameters: the samplers, the corner smoothing and the
# river strip builders, caps on.
orvane_fuzz(water_strips SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_strips.cpp DEPS OrvaneEngineWater)
