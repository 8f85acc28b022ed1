# One Player::Step over 10,000 idle gesture listeners and 10,000 clean UI components against
# 20,000 plain behaviours with an empty Update; the allocations of a steady frame counted.
orvane_bench(ui_gestures SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_gestures_bench.cpp DEPS OrvaneClientUI)
