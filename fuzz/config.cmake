# Configuration tables: text import with the cell parser, binary import with lazy decoding.
orvane_fuzz(config_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_text.cpp DEPS OrvaneEngineCore)
orvane_fuzz(config_binary SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_binary.cpp DEPS OrvaneEngineCore)
