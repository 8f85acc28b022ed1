# One frame's pointer work (hover, and hover with a press) over five camera canvases of 200
# graphics each, against a plain loop testing the same 1,000 screen rectangles in a flat array;
# the allocations of a steady frame counted.
orvane_bench(ui_pointer SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_pointer_bench.cpp DEPS Platform)
