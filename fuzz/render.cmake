# The environment record's JSON form: Decode into a default record, then Encode of a record that
# decoded.
orvane_fuzz(render_environment SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_environment.cpp DEPS OrvaneEngineRender)
# The star table of the sky: exactly 9110 records or no stars.
orvane_fuzz(render_stardata SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_stardata.cpp DEPS OrvaneEngineRender)
