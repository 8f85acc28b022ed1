# The entity block step and scan step against a brute-force step that distance-tests every entity.
orvane_bench(entities SOURCES ${CMAKE_CURRENT_LIST_DIR}/entities_bench.cpp DEPS OrvaneScene OrvaneEngineCore)
