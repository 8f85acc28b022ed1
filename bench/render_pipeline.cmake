# One recorded frame of the graphics manager with a pipeline of six renderers (two post steps
# each), against the same six cameras rendering the same scene with no pipeline.
orvane_bench(render_pipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_pipeline_bench.cpp DEPS OrvaneEngineRender Platform)
