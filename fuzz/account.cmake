# The stored login token's check, and the login answer as the account flow reads it.
orvane_fuzz(account_token SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_token.cpp DEPS VornAccount)
orvane_fuzz(account_login_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_login_answer.cpp DEPS VornAccount)
orvane_fuzz(account_server_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_server_lists.cpp DEPS VornAccount)
