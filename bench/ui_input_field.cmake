# The input field's label update per keystroke on 2,000-unit single- and multi-line fields
# against the plain layout of the same text; the emoji conversion of a 10,000-unit mixed text
# against a plain copy of its units.
orvane_bench(ui_input_field SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_input_field_bench.cpp DEPS OrvaneBridge)
