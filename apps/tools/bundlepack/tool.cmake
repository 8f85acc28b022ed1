# The MD5 file names are the asset layer's own (ResourceManager::GetABFileMD5Path).
set(TOOL_DEPS OrvaneEngineCore Platform OrvaneClient)
