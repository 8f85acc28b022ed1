# The SDK log's redaction scan on arbitrary text (login answers, bodies, headers).
orvane_fuzz(sdk_redact SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_redact.cpp DEPS VornSDK)
# The SDK back end's answer envelope as the HTTP client's callers read it.
orvane_fuzz(sdk_network_bean SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_network_bean.cpp DEPS VornSDK)
