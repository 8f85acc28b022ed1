# The sprite atlas records of the mixed-text widgets.
orvane_fuzz(ui_sprite_atlas SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_sprite_atlas.cpp DEPS OrvaneClient)
# The rich text's markup: scanners, layout, mesh, link boxes and clicks.
orvane_fuzz(ui_rich_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_rich_text.cpp DEPS OrvaneBridge)
# Editing operations on one input field (typed, pasted and keyboard text), positions checked.
orvane_fuzz(ui_input_field SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_input_field.cpp DEPS OrvaneBridge)
