# The SDK log's redaction scan on arbitrary text (login answers, bodies, headers).
orvane_fuzz(sdk_redact SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_redact.cpp DEPS VornSDK)
# The SDK back end's answer envelope as the HTTP client's callers read it.
orvane_fuzz(sdk_network_bean SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_network_bean.cpp DEPS VornSDK)
# The init and extra-data answers and the facade's JSON forms of payment, role report and extension call.
orvane_fuzz(sdk_init_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_init_answer.cpp DEPS VornSDK)
# The hot update's information answer with a stub network: one report, a list download or 1111.
orvane_fuzz(sdk_hot_update_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_hot_update_info.cpp DEPS VornSDK)
# The update module's list reader and need list on a temporary folder.
orvane_fuzz(sdk_update_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_update_lists.cpp DEPS VornSDK)
# The update module's list layouts and the zip resources' record of unpacked archives.
orvane_fuzz(sdk_update_layouts SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_update_layouts.cpp DEPS VornSDK)
