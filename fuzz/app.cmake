# The general helpers' number readers.
orvane_fuzz(app_numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_numbers.cpp DEPS OrvaneClient)
