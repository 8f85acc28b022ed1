# The extra-file downloader's two server lists.
orvane_fuzz(webassets_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/webassets_lists.cpp DEPS OrvaneClient)
