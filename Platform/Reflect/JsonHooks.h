#pragma once
// A JSON reader and writer with hooks, for records read as one generic map rather than field by
// field (the JsonRecord form). Objects keep member order (Platform::Json).
//
// Reader: every object member, once its value is parsed, passes through Member (key and parsed
// value in, the value to store out); numbers pass through Number (a fraction or exponent text)
// or Integer / Unsigned (the exact value). Depth and text size are capped.
// Writer: no blanks between tokens; every value is first offered to Special, which may write it
// itself; numbers otherwise by FormatDouble (integers exact).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace Platform::Reflect {

class JsonHookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonHookLimits {
    int maxDepth = 64;                       // containers around the deepest value
    std::size_t maxText = 4u * 1024 * 1024;  // bytes
};

class JsonHookReader {
public:
    explicit JsonHookReader(JsonHookLimits limits = {}) : limits_(limits) {}
    virtual ~JsonHookReader() = default;

    // The parsed document. Throws JsonHookError for malformed text or a cap passed; what a hook
    // throws passes through unchanged.
    Json Parse(std::string_view text);

    const JsonHookLimits& limits() const { return limits_; }

protected:
    virtual Json Member(const std::string& key, Json&& value) { return std::move(value); }
    virtual Json Number(std::string_view text);
    virtual Json Integer(int64_t value) { return Json(value); }
    virtual Json Unsigned(uint64_t value) { return Json(value); }

private:
    class Sax;
    JsonHookLimits limits_;
};

class JsonHookWriter {
public:
    virtual ~JsonHookWriter() = default;
    // The text of a whole document.
    std::string Write(const Json& value);

    // Streaming form, for callers that hold no document: containers, keys and values in order;
    // commas are placed here. Take() hands back the text written so far.
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view key);
    void Value(const Json& value);
    std::string Take() { return std::move(out_); }

protected:
    // Writes `value` to `out` and answers true, or answers false for the writer's own rules.
    virtual bool Special(const Json& value, std::string& out) { return false; }

private:
    void Open(char c);
    void Close(char c);
    void Separate();
    void Emit(const Json& value);
    static void AppendString(std::string_view s, std::string& out);

    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace Platform::Reflect
