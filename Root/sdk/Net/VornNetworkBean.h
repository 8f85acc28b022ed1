#pragma once
// The SDK back end's answer envelope {"status", "msg", "data"}; status 1 means success.
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class VornNetworkBean {
public:
    static constexpr const char* PARSE_ERROR_MSG = "数据解析错误";
    // Answers nested deeper than this are refused before they are parsed.
    static constexpr int MAX_DEPTH = 64;

    int32_t Status = 0;
    std::string Msg;
    // The "data" object, or null when "data" is another value.
    Platform::Json Data;

    int32_t GetStatus() const { return Status; }
    const std::string& GetMsg() const { return Msg; }
    const Platform::Json& GetData() const { return Data; }
    bool IsSuccess() const { return Status == 1; }

    // Reads an answer text; never throws. An answer that is no JSON object, lacks a key, has a
    // null "status" or "msg", or a status that is no 32-bit integer, gives Status 0, Msg
    // "数据解析错误" and an empty Data object, after an SDK error line with the reason (never
    // the answer's bytes).
    static VornNetworkBean Parse(std::string_view result);
    // Whether a JSON text nests arrays and objects deeper than cap (texts in strings skipped):
    // callers refuse such outside texts before they parse them.
    static bool TooDeep(std::string_view text, int cap = MAX_DEPTH);
};

}  // namespace VornSpace
