# The SDK log's redaction scan on arbitrary text (login answers, bodies, headers).
orvane_fuzz(sdk_redact SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_redact.cpp DEPS VornSDK)
