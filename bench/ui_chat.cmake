# A frame of the chat log with one new rich-text message against setting and rebuilding the same
# message's rich text alone; the allocations of a frame without a new message counted.
orvane_bench(ui_chat SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_chat_bench.cpp DEPS OrvaneClientUI)
