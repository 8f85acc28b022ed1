# Entity block files of both tagged versions (seeds written by the test suite's codec,
# OrvaneEngine/entities/tests/data/entity_blocks.py).
orvane_fuzz(entity_block SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_block.cpp DEPS OrvaneEngineEntities)
