# The object serialiser's reader on arbitrary bytes, over a registered sample type.
orvane_fuzz(corelib_serializer SOURCES ${CMAKE_CURRENT_LIST_DIR}/corelib_serializer.cpp DEPS OrvaneEngineCore)
