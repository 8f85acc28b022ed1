set(TOOL_DEPS Platform OpenSSL::Crypto)
