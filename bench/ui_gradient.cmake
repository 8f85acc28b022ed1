# The UI gradient effect (recolouring, then the outline step) on a 10,000-quad mesh against the
# outline step alone; heap allocations per rebuild once the buffers have grown.
orvane_bench(ui_gradient SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_gradient_bench.cpp DEPS OrvaneBridge)
