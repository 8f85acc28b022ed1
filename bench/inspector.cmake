# The hierarchy inspector's redraw over a steady tree against a plain walk of the same tree.
orvane_bench(inspector SOURCES ${CMAKE_CURRENT_LIST_DIR}/inspector_bench.cpp DEPS Launcher)
