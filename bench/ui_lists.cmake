# The scroll step of the virtualised list and grid against a naive rebuild that destroys and
# instantiates the window's item objects each step; the allocations of a warm step counted.
orvane_bench(ui_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_lists_bench.cpp DEPS OrvaneClientUI)
