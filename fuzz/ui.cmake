# The sprite atlas records of the mixed-text widgets.
orvane_fuzz(ui_sprite_atlas SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_sprite_atlas.cpp DEPS OrvaneClient)
