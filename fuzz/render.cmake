# The environment record's JSON form: Decode into a default record, then Encode of a record that
# decoded.
orvane_fuzz(render_environment SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_environment.cpp DEPS OrvaneEngineRender)
