# Checksums against zlib, ByteBuffer against a plain vector writer, modified UTF-8 against Java.
orvane_bench(buffers SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffers_bench.cpp DEPS OrvaneEngineCore ZLIB::ZLIB)
