#include "Root/sdk/Log/Log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cctype>
#include <cstdio>

#include "Platform/Time/WallClock.h"
#include "Root/sdk/Base/Text.h"

namespace VornSpace {
namespace {

std::string LocalTimeText() {
    Platform::LocalTime t = Platform::WallClock::LocalNow();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}


// Keys whose values are secrets or personal data, lower case.
constexpr std::array<std::string_view, 21> kSensitive = {
    "token", "vorn_token", "login_token", "auto_login_token", "direct_login_token", "x-v-token",
    "access_token", "password", "pwd", "passwd", "sign", "signmd5", "name", "real_name", "realname",
    "card_id", "id_card", "idcard", "phone", "username", "appkey",
};

std::string RedactPairs(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view pair = text.substr(pos, amp - pos);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && Log::IsSensitiveKey(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1));
            out.append(Log::REDACTED);
        } else {
            out.append(pair);
        }
        if (amp == text.size()) break;
        out.push_back('&');
        pos = amp + 1;
    }
    return out;
}

// JSON-looking text that does not parse (cut off, or with trailing bytes): the members still
// found in it get their values replaced. A plain scan, so any length is safe.
std::string RedactMembers(std::string_view text) {
    auto endOfString = [&text](size_t open) {  // index after the closing quote, or text.size()
        size_t i = open + 1;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        return std::min(i + 1, text.size());
    };
    auto skipSpace = [&text](size_t i) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        size_t keyEnd = endOfString(i);
        std::string_view key = text.substr(i + 1, keyEnd > i + 1 ? keyEnd - i - 2 : 0);
        out.append(text.substr(i, keyEnd - i));
        i = keyEnd;
        size_t colon = skipSpace(i);
        if (colon >= text.size() || text[colon] != ':' || !Log::IsSensitiveKey(key)) continue;
        size_t value = skipSpace(colon + 1);
        out.append(text.substr(i, value - i));
        size_t valueEnd = value;
        if (value < text.size() && text[value] == '"')
            valueEnd = endOfString(value);
        else
            while (valueEnd < text.size() && !std::strchr(",}] \t\r\n", text[valueEnd])) ++valueEnd;
        out += "\"";
        out += Log::REDACTED;
        out += "\"";
        i = valueEnd;
    }
    return out;
}

}  // namespace

std::string Log::FormatLine(std::string_view message) {
    std::string line(VORN_SDK_TAG);
    line += "[" + LocalTimeText() + "] ";
    line.append(message);
    line += "\r\n";
    return line;
}

void Log::WriteText(LogType type, std::string_view message) {
    std::lock_guard<std::mutex> guard(lockObj);
    std::string line = FormatLine(message);
    switch (type) {
        case LogType::Info:
        case LogType::Trace: EngineLog::Info(line); break;
        case LogType::Warn: EngineLog::Warning(line); break;
        case LogType::Error:
        case LogType::Fatal: EngineLog::Error(line); break;
    }
}

bool Log::IsSensitiveKey(std::string_view key) {
    std::string k = Text::Lower(key);
    return std::find(kSensitive.begin(), kSensitive.end(), k) != kSensitive.end();
}

Platform::Json Log::Redact(const Platform::Json& value) {
    if (value.is_object()) {
        Platform::Json out = Platform::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = IsSensitiveKey(it.key()) && !it.value().is_null() ? Platform::Json(std::string(REDACTED))
                                                                                : Redact(it.value());
        return out;
    }
    if (value.is_array()) {
        Platform::Json out = Platform::Json::array();
        for (const auto& item : value) out.push_back(Redact(item));
        return out;
    }
    if (value.is_string()) {
        // A JSON text nested as a string value (such as a login answer) is redacted inside.
        const std::string& s = value.get_ref<const std::string&>();
        if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
            Platform::Json inner = Platform::Json::parse(s, nullptr, false);
            if (!inner.is_discarded()) return Platform::Json(Redact(inner).dump());
        }
    }
    return value;
}

std::string Log::RedactText(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
        Platform::Json parsed = Platform::Json::parse(text.begin(), text.end(), nullptr, false);
        if (!parsed.is_discarded()) return Redact(parsed).dump();
        return RedactMembers(text);
    }
    size_t q = text.find('?');
    if (q != std::string_view::npos) return std::string(text.substr(0, q + 1)) + RedactPairs(text.substr(q + 1));
    if (text.find('=') != std::string_view::npos) return RedactPairs(text);
    return std::string(text);
}

}  // namespace VornSpace
