# The launch configuration package as the record reader reads it from a packed file.
orvane_fuzz(launcher_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_config.cpp DEPS Launcher)
# SDK results as the launcher's bridge receives them: a code and its outside answer text.
orvane_fuzz(launcher_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_message.cpp DEPS Launcher)
# The launcher's language table as the loading screen reads it, then its texts formatted.
orvane_fuzz(launcher_lang SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_lang.cpp DEPS Launcher)
