# Game-server formats beside their peers: term decode/encode against the Erlang runtime's
# binary_to_term/term_to_binary (the escript peer), and the frame codec against a copy + zlib
# adler32 + plain XOR baseline, and the whole link (requests, round trips, the poll) against the
# escript peer's client and rawecho modes on its server mode.
orvane_bench(erlang_terms SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_terms.cpp DEPS OrvaneClient)
orvane_bench(erlang_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_frames.cpp DEPS OrvaneClient ZLIB::ZLIB)
orvane_bench(erlang_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/erlang_link.cpp DEPS OrvaneClient)
