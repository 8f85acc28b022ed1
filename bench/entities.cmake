# The entity block step and scan step against a brute-force step that distance-tests every entity;
# the instanced renderer's pass against a naive re-pack; movable objects instanced against copies;
# the impostor pass against plain groups; the block file decode against a bare decode; the entity
# manager settling a world against the scheduler and assembler steps alone.
orvane_bench(entities SOURCES ${CMAKE_CURRENT_LIST_DIR}/entities_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/entities_instancing.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/entities_gpuobject.cpp ${CMAKE_CURRENT_LIST_DIR}/entities_impostors.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/entities_blocks.cpp ${CMAKE_CURRENT_LIST_DIR}/entities_manager.cpp
             DEPS OrvaneScene OrvaneEngineCore OrvaneEngineEntities)
