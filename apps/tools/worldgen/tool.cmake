# The world's generator is the authoring library's.
set(TOOL_DEPS OrvaneEngineAuthoring OrvaneEngineScene OrvaneEngineCore Platform)
