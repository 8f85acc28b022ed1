# Populate of a 2,000-unit wrapped text with 40 rich-text tags against a plain loop summing the
# same units' advances from the font model's table; the allocations of a repeated layout counted.
orvane_bench(text_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_layout_bench.cpp DEPS Platform)
