# Byte buffer readers, zlib inflate and lz4 block decode on arbitrary bytes.
orvane_fuzz(buffers_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffers_reader.cpp DEPS OrvaneEngineCore)
orvane_fuzz(buffers_zip SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffers_zip.cpp DEPS OrvaneEngineCore)
orvane_fuzz(buffers_lz4 SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffers_lz4.cpp DEPS OrvaneEngineCore)
