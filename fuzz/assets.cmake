# Readers of delivered content: bundles (format 1) over memory, and module envelopes verified
# against a key made at start-up (nothing is ever loaded).
orvane_fuzz(bundle_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_open.cpp DEPS Platform)
orvane_fuzz(module_envelope SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_envelope.cpp DEPS Platform OpenSSL::Crypto)
# The bundle manager's two catalogues and the asset-path resolution over the tree they list.
orvane_fuzz(bundle_catalogues SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_catalogues.cpp DEPS OrvaneClient)
