#include "Root/sdk/Log/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Net/Url.h"
#include "Platform/Text/Strings.h"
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


// A key as the suffixes are matched: lower case, without the separators "_", "-", "." and blanks,
// so "refresh_token", "accessToken" and "X-V-Token" all end in "token".
std::string NormalKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : Text::Lower(key))
        if (c != '_' && c != '-' && c != '.' && !Platform::Strings::IsBlank(c)) out.push_back(c);
    return out;
}

std::vector<std::string> NormalKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& k : keys)
        if (auto n = NormalKey(k); !n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
    return out;
}

std::mutex suffixLock;
std::shared_ptr<const std::vector<std::string>>& SuffixSlot() {
    static std::shared_ptr<const std::vector<std::string>> slot =
        std::make_shared<const std::vector<std::string>>(NormalKeys(Log::DefaultSensitiveKeySuffixes()));
    return slot;
}
std::shared_ptr<const std::vector<std::string>> Suffixes() {
    std::lock_guard<std::mutex> guard(suffixLock);
    return SuffixSlot();
}

// ---- The scan behind RedactText. It reads any text, JSON or not, whole or cut off, and finds
// keys in every form a body or a log text carries them: quoted keys (also behind escaped quotes
// of nested JSON texts, and with JSON escapes inside), [key, value] pairs, key=value pairs of
// queries and forms (percent-escaped keys too), and "Key: value" header lines. One pass; each
// place is looked at a bounded number of times, so any length is safe.

constexpr size_t kMaxKey = 128;

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '%';
}

// A quote at `i`: a double quote behind `level` backslashes (a quote of a JSON text nested
// `level` times in strings), or a single quote (level -1). Its length, 0 when there is none.
size_t QuoteAt(std::string_view t, size_t i, int& level) {
    if (i >= t.size()) return 0;
    if (t[i] == '\'') {
        level = -1;
        return 1;
    }
    size_t b = 0;
    while (i + b < t.size() && t[i + b] == '\\') ++b;
    if (i + b >= t.size() || t[i + b] != '"') return 0;
    level = static_cast<int>(b);
    return b + 1;
}

// Where the string opened by a quote of `level` ends (the index of its closing quote), looking
// at most `limit` bytes ahead; npos when it does not end there.
size_t CloseOf(std::string_view t, size_t from, int level, size_t limit) {
    size_t end = limit == std::string_view::npos ? t.size() : std::min(t.size(), from + limit);
    for (size_t j = from; j < end; ++j) {
        if (level < 0) {
            if (t[j] == '\'') return j;
            continue;
        }
        if (t[j] != '"') continue;
        size_t b = 0;
        while (b < j - from && t[j - 1 - b] == '\\') ++b;
        // Inside a plain string a quote behind an even run of backslashes ends it; inside a
        // nested one only the run of its own level does.
        if (level == 0 ? b % 2 == 0 : b == static_cast<size_t>(level)) return j - static_cast<size_t>(level);
    }
    return std::string_view::npos;
}

size_t SkipBlanks(std::string_view t, size_t i) {
    while (i < t.size() && Platform::Strings::IsBlank(t[i])) ++i;
    return i;
}

// The key a quoted text names: JSON escapes undone in a plain string, percent escapes anywhere.
std::string KeyOf(std::string_view raw, int level) {
    std::string key(raw);
    if (level == 0 && key.find('\\') != std::string::npos) {
        Platform::Json j = Platform::Json::parse("\"" + key + "\"", nullptr, false);
        if (j.is_string()) key = j.get<std::string>();
    }
    if (key.find('%') != std::string::npos) key = Platform::Url::Unescape(key);
    return key;
}

// The end of a value that starts at `i`: a quoted string, a bracketed value, or a scalar; the
// end of the text when it is cut off.
size_t ValueEnd(std::string_view t, size_t i) {
    int level = 0;
    if (size_t q = QuoteAt(t, i, level)) {
        size_t close = CloseOf(t, i + q, level, std::string_view::npos);
        return close == std::string_view::npos ? t.size() : close + q;
    }
    if (i < t.size() && (t[i] == '{' || t[i] == '[')) {
        int depth = 0;
        for (size_t j = i; j < t.size(); ++j) {
            if (t[j] == '"' && (j == 0 || t[j - 1] != '\\')) {
                size_t close = CloseOf(t, j + 1, 0, std::string_view::npos);
                if (close == std::string_view::npos) return t.size();
                j = close;
            } else if (t[j] == '{' || t[j] == '[') {
                ++depth;
            } else if ((t[j] == '}' || t[j] == ']') && --depth == 0) {
                return j + 1;
            }
        }
        return t.size();
    }
    size_t j = i;
    while (j < t.size() && !Platform::Strings::IsBlank(t[j]) && !std::strchr(",;&}])\"'\\<>", t[j])) ++j;
    return j;
}

// The characters of a credential after an auth scheme (token68, percent escapes too).
bool IsCredentialChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~+/=%", c);
}

bool IsAuthScheme(std::string_view word) {
    const std::string w = Text::Lower(word);
    return w == "bearer" || w == "basic" || w == "token" || w == "mac";
}

// Where the credential after a scheme word ending at `i` ends: past the blanks and the run of
// credential characters; `i` itself when none follows.
size_t CredentialEnd(std::string_view t, size_t i) {
    size_t j = i;
    while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
    if (j == i) return i;
    size_t k = j;
    while (k < t.size() && IsCredentialChar(t[k])) ++k;
    return k == j ? i : k;
}

std::string Quote(int level) { return level < 0 ? std::string("'") : std::string(static_cast<size_t>(level), '\\') + "\""; }

// `found`, when given, takes each value replaced, without its quotes.
std::string Scan(std::string_view t, std::vector<std::string>* found) {
    std::string out;
    out.reserve(t.size());
    size_t i = 0;
    bool lineStart = true;  // only blanks since the start of the line
    auto redactValue = [&](size_t from, const std::string& placeholder) {
        size_t v = SkipBlanks(t, from);
        out.append(t.substr(from, v - from));
        size_t end = ValueEnd(t, v);
        // "Authorization: Bearer S1" within a line: the scheme's credential goes with it.
        if (IsAuthScheme(t.substr(v, end - v))) end = CredentialEnd(t, end);
        std::string_view value = t.substr(v, end - v);
        if (value == "null") {
            out.append("null");
        } else {
            out += placeholder;
            int level = 0;
            if (size_t q = QuoteAt(t, v, level)) {
                value.remove_prefix(q);
                if (value.size() >= q && value.substr(value.size() - q) == Quote(level)) value.remove_suffix(q);
            }
            if (found) found->emplace_back(value);
        }
        i = end;
    };
    while (i < t.size()) {
        char c = t[i];
        int level = 0;
        if (size_t q = QuoteAt(t, i, level)) {
            size_t close = CloseOf(t, i + q, level, kMaxKey);
            if (close != std::string_view::npos) {
                size_t after = close + q;
                size_t sep = SkipBlanks(t, after);
                size_t before = out.find_last_not_of(" \t\r\n");
                bool pair = sep < t.size() && t[sep] == ',' && before != std::string::npos && out[before] == '[';
                bool member = sep < t.size() && t[sep] == ':';
                if ((member || pair) && Log::IsSensitiveKey(KeyOf(t.substr(i + q, close - i - q), level))) {
                    out.append(t.substr(i, sep + 1 - i));
                    redactValue(sep + 1, Quote(level) + std::string(Log::REDACTED) + Quote(level));
                    lineStart = false;
                    continue;
                }
            }
            out.push_back(c);
            ++i;
            lineStart = false;
            continue;
        }
        if (IsKeyChar(c) && (i == 0 || !IsKeyChar(t[i - 1]))) {
            size_t end = i;
            while (end < t.size() && IsKeyChar(t[end])) ++end;
            size_t sep = end;
            while (sep < t.size() && (t[sep] == ' ' || t[sep] == '\t')) ++sep;
            // A bearer token wherever it stands ("auth header Bearer S1").
            if (end - i == 6 && Text::Lower(t.substr(i, end - i)) == "bearer") {
                if (size_t cred = CredentialEnd(t, end); cred > end) {
                    size_t from = end;
                    while (t[from] == ' ' || t[from] == '\t') ++from;
                    out.append(t.substr(i, from - i));
                    out += Log::REDACTED;
                    i = cred;
                    lineStart = false;
                    continue;
                }
            }
            bool pair = sep < t.size() && t[sep] == '=' && (sep + 1 >= t.size() || t[sep + 1] != '=');
            bool header = sep < t.size() && t[sep] == ':';
            if (end - i <= kMaxKey && (pair || header) && Log::IsSensitiveKey(KeyOf(t.substr(i, end - i), 0))) {
                out.append(t.substr(i, sep + 1 - i));
                size_t v = SkipBlanks(t, sep + 1);
                int ql = 0;
                if (header && lineStart && !QuoteAt(t, v, ql) && v < t.size() && t[v] != '{' && t[v] != '[') {
                    // A header line: the value is the rest of the line.
                    size_t eol = t.find_first_of("\r\n", sep + 1);
                    size_t from = sep + 1;
                    while (from < t.size() && (t[from] == ' ' || t[from] == '\t')) ++from;
                    out.append(t.substr(sep + 1, from - sep - 1));
                    out += Log::REDACTED;
                    i = eol == std::string_view::npos ? t.size() : eol;
                } else {
                    redactValue(sep + 1, std::string(Log::REDACTED));
                }
                lineStart = false;
                continue;
            }
            out.append(t.substr(i, end - i));
            i = end;
            lineStart = false;
            continue;
        }
        out.push_back(c);
        ++i;
        if (c == '\n') lineStart = true;
        else if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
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

const std::vector<std::string>& Log::DefaultSensitiveKeySuffixes() {
    // Secrets: tokens, keys, signatures, passwords, tickets, cookies, sessions. Personal data:
    // names, identity-card numbers, phone numbers.
    static const std::vector<std::string> defaults = {
        "token",  "secret", "sign",      "signature", "signmd5", "password", "passwd",  "pwd",
        "ticket", "cookie", "authorization", "session", "session_key", "session_id", "appkey",
        "name",   "card_id", "id_card",  "phone",
        // Any key: "api_key", "privateKey", "accessKey", "sk_key".
        "key",
        // Phone numbers under their other names.
        "phone_number", "phone_no", "phone_num", "mobile", "mobile_no", "mobile_number", "tel", "tel_no", "msisdn",
        // National ID numbers under their other spellings.
        "id_card_no", "id_card_number", "id_number", "id_no", "id_num", "identity", "identity_card", "identity_no",
        "identity_number", "national_id", "citizen_id", "cert_no", "cert_number", "ssn", "passport", "passport_no",
        // Payment data for the channel and game-server session values.
        "extension", "game_login_params", "game_login_url",
    };
    return defaults;
}

std::vector<std::string> Log::SensitiveKeySuffixes() { return *Suffixes(); }

void Log::SetSensitiveKeySuffixes(const std::vector<std::string>& suffixes) {
    auto list = std::make_shared<const std::vector<std::string>>(NormalKeys(suffixes));
    std::lock_guard<std::mutex> guard(suffixLock);
    SuffixSlot() = std::move(list);
}

void Log::AddSensitiveKeySuffixes(const std::vector<std::string>& suffixes) {
    std::vector<std::string> all = SensitiveKeySuffixes();
    all.insert(all.end(), suffixes.begin(), suffixes.end());
    SetSensitiveKeySuffixes(all);
}

bool Log::IsSensitiveKey(std::string_view key) {
    std::string k = NormalKey(key);
    if (k.empty()) return false;
    auto list = Suffixes();
    auto endsInOne = [&](std::string_view s) {
        for (const auto& suffix : *list)
            if (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) return true;
        return false;
    };
    // A plural names a list of the same ("tokens", "cookies").
    return endsInOne(k) || (k.size() > 1 && k.back() == 's' && endsInOne(std::string_view(k).substr(0, k.size() - 1)));
}

namespace {
// The walk recurses per level: values below the cap are dropped whole, so no outside value can
// exhaust the stack.
Platform::Json RedactLevel(const Platform::Json& value, int level) {
    if (level > Log::kMaxRedactDepth) return Platform::Json(std::string(Log::REDACTED));
    if (value.is_object()) {
        Platform::Json out = Platform::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = Log::IsSensitiveKey(it.key()) && !it.value().is_null() ? Platform::Json(std::string(Log::REDACTED))
                                                                                     : RedactLevel(it.value(), level + 1);
        return out;
    }
    if (value.is_array()) {
        Platform::Json out = Platform::Json::array();
        // A [key, value] pair: the value of a sensitive key goes.
        bool pair = value.size() == 2 && value[0].is_string() && Log::IsSensitiveKey(value[0].get_ref<const std::string&>());
        for (const auto& item : value)
            out.push_back(pair && out.size() == 1 && !item.is_null() ? Platform::Json(std::string(Log::REDACTED))
                                                                     : RedactLevel(item, level + 1));
        return out;
    }
    // A text may hold a nested JSON text, a query or a header (such as a login answer).
    if (value.is_string()) return Platform::Json(Scan(value.get_ref<const std::string&>(), nullptr));
    return value;
}
}  // namespace

Platform::Json Log::Redact(const Platform::Json& value) { return RedactLevel(value, 1); }

std::string Log::WithoutParserEcho(std::string_view text) {
    // The JSON parser's form: "...; last read: '<input>'" at the end of its line, or before
    // "; expected ...". The input may hold quotes itself, so the end is found from the right.
    constexpr std::string_view kEcho = "last read: '";
    std::string out;
    size_t i = 0;
    for (size_t at = text.find(kEcho); at != std::string_view::npos; at = text.find(kEcho, i)) {
        const size_t from = at + kEcho.size();
        size_t eol = text.find_first_of("\r\n", from);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(from, eol - from);
        size_t close = line.find("'; expected ");
        if (close == std::string_view::npos) close = line.rfind('\'');
        if (close == std::string_view::npos) close = line.size();
        out.append(text.substr(i, from - i));
        out += REDACTED;
        i = from + close;
    }
    out.append(text.substr(i));
    return out;
}

std::string Log::RedactText(std::string_view text) {
    if (text.find("last read: '") != std::string_view::npos) return Scan(WithoutParserEcho(text), nullptr);
    return Scan(text, nullptr);
}

std::vector<std::string> Log::SecretsIn(std::string_view text) {
    std::vector<std::string> found;
    Scan(text, &found);
    std::erase_if(found, [](const std::string& v) { return v.size() < kMinQuotedSecret; });
    return found;
}

std::string Log::RedactText(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = RedactText(text);
    for (const auto& secret : secrets) {
        if (secret.size() < kMinQuotedSecret) continue;
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + REDACTED.size()))
            out.replace(at, secret.size(), REDACTED);
    }
    return out;
}

}  // namespace VornSpace
