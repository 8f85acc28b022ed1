# Configuration tables: text import and first parse, cached lookups and binary import of a
# generated 10,000 x 30 table, beside a plain split-and-convert reader.
orvane_bench(config SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_bench.cpp DEPS OrvaneEngineCore)
