# The WAV header reader every clip goes through.
orvane_fuzz(audio_wav SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_wav.cpp DEPS Platform)
