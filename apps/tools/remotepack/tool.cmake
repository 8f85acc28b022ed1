set(TOOL_DEPS Remotepackage Platform)
