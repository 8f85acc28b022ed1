# Stepping running float tweens against a plain loop applying the same ease and lerp.
orvane_bench(tween SOURCES ${CMAKE_CURRENT_LIST_DIR}/tween_bench.cpp DEPS Platform)
