# Game-server byte formats: the term decoder, the key/value message reader, one frame's decode,
# and a whole link's receive side (handshake and frames in pieces into the poll).
orvane_fuzz(erlang_terms SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_terms.cpp DEPS OrvaneClient)
orvane_fuzz(erlang_kvmessage SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_kvmessage.cpp DEPS OrvaneClient)
orvane_fuzz(erlang_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_frame.cpp DEPS OrvaneClient)
target_compile_definitions(fuzz_erlang_frame PRIVATE ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
orvane_fuzz(erlang_connection SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_connection.cpp DEPS OrvaneClient)
target_compile_definitions(fuzz_erlang_connection PRIVATE ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
