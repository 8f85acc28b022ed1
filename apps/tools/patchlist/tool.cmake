set(TOOL_DEPS Platform)

# The sample content tree the dev server serves (`make run`, `devserver --root build/<preset>/backend`):
# a copy of samples/backend/cdn plus the hot version's code bundle, with the "list.settings" of each GameRes folder (hot version h1,
# zip resource version r1) made by this tool. The lists are generated here, never kept in the
# source tree.
file(GLOB_RECURSE patchlist_sample_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/samples/backend/cdn/*)
set(patchlist_served ${CMAKE_BINARY_DIR}/backend)
set(patchlist_list ${patchlist_served}/cdn/1.0.0/h1/GameRes/list.settings)
add_custom_command(OUTPUT ${patchlist_list}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${patchlist_served}/cdn
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/samples/backend/cdn ${patchlist_served}/cdn
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/code-h1-packed/bytes.ovb ${patchlist_served}/cdn/1.0.0/h1/GameRes/bytes.ovb
  COMMAND patchlist ${patchlist_served}/cdn/1.0.0/h1/GameRes
  COMMAND patchlist ${patchlist_served}/cdn/1.0.0/r1/GameRes
  DEPENDS patchlist ${patchlist_sample_files} ${CMAKE_BINARY_DIR}/code-h1-packed/bytes.ovb
  COMMENT "Making the served sample content tree")
add_custom_target(served_content ALL DEPENDS ${patchlist_list})
# The hot version's code bundle (samples/CMakeLists.txt) is served beside the sample files.
add_dependencies(served_content hot_code)
