# The full-screen draw of a material into a render texture through GraphicsEx, recorded, against
# the renderer's own blit of the same pair; the texture-task runner against immediate quads.
orvane_bench(render_draws SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_draws_bench.cpp DEPS OrvaneEngineRender OrvaneEngineScene Platform)
