# The environment record's Decode and Encode against nlohmann's plain parse and dump of the same
# text.
orvane_bench(render_env SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_env_bench.cpp DEPS OrvaneEngineRender)
