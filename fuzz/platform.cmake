# Engine-layer readers of packed content: templates (scene-file objects with field values and
# references) and PNG headers.
orvane_fuzz(platform_template SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_template.cpp DEPS Platform)
