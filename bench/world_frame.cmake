# The sample world stepped once its streaming has settled, every frame fully recorded, against the
# same frames in counting mode; with the allocations a frame and the frame time against 2 ms.
orvane_bench(world_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_frame_bench.cpp
             DEPS OrvaneEngineScene OrvaneEngineWater OrvaneEngineEntities Platform)
