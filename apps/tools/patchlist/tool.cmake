set(TOOL_DEPS Platform)

# The sample content tree the dev server serves (`make run`, `devserver --root build/<preset>/backend`):
# a copy of samples/backend/cdn with the "list.settings" of each GameRes folder (hot version h1,
# zip resource version r1) made by this tool. The lists are generated here, never kept in the
# source tree.
file(GLOB_RECURSE patchlist_sample_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/samples/backend/cdn/*)
set(patchlist_served ${CMAKE_BINARY_DIR}/backend)
set(patchlist_list ${patchlist_served}/cdn/1.0.0/h1/GameRes/list.settings)
add_custom_command(OUTPUT ${patchlist_list}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${patchlist_served}/cdn
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/samples/backend/cdn ${patchlist_served}/cdn
  COMMAND patchlist ${patchlist_served}/cdn/1.0.0/h1/GameRes
  COMMAND patchlist ${patchlist_served}/cdn/1.0.0/r1/GameRes
  DEPENDS patchlist ${patchlist_sample_files}
  COMMENT "Making the served sample content tree")
add_custom_target(served_content ALL DEPENDS ${patchlist_list})
