# The stored login token's check, and the login answer as the account flow reads it.
orvane_fuzz(account_token SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_token.cpp DEPS VornAccount)
orvane_fuzz(account_login_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_login_answer.cpp DEPS VornAccount)
orvane_fuzz(account_server_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_server_lists.cpp DEPS VornAccount)
# The game-login answer with its address, and the product list with the order answer.
orvane_fuzz(account_game_login SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_game_login.cpp DEPS VornAccount)
orvane_fuzz(account_order SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_order.cpp DEPS VornAccount)
# A stored saved-account value, sealed or of the older DES form.
orvane_fuzz(account_saved_user SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_saved_user.cpp DEPS VornAccount)
# The stand-alone tools' upload answer and web-view configuration, the Android ad-status answer.
orvane_fuzz(account_tools_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_tools_answers.cpp DEPS VornAccount)
# One account-server answer through the account screens' check.
orvane_fuzz(account_ov_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_ov_answer.cpp DEPS VornAccount)
# A page message through both receivers of the script bridge.
orvane_fuzz(account_js_bridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_js_bridge.cpp DEPS VornAccount)
