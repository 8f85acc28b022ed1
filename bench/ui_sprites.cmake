# The batched sprites' per-frame refresh and the mixed-text graphic's mesh build, each against a
# plain loop doing the same arithmetic into plain arrays.
orvane_bench(ui_sprites SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_sprites_bench.cpp DEPS OrvaneClient)
