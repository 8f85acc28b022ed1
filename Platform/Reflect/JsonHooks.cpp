/*
 * Builds a JSON tree from text while passing values through overridable hooks, and writes such a
 * tree back as compact text. On reading, the parser's events fill an explicit stack of containers,
 * and each finished value goes through Put into its parent, so inner objects reach Member before
 * the object around them. On writing, the streaming calls place commas from a stack of flags kept
 * between calls, while whole values go through the recursive Emit, which needs none of that state.
 */
#include "Platform/Reflect/JsonHooks.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "Platform/Text/ToText.h"

namespace Platform::Reflect {

class JsonHookReader::Sax : public nlohmann::json_sax<Json> {
public:
    explicit Sax(JsonHookReader& reader) : reader_(reader) {}

    bool null() override { return Put(Json()); }
    bool boolean(bool v) override { return Put(Json(v)); }
    bool number_integer(number_integer_t v) override { return Hook([&] { return reader_.Integer(v); }); }
    bool number_unsigned(number_unsigned_t v) override { return Hook([&] { return reader_.Unsigned(v); }); }
    // An integer too big for 64 bits also arrives here as text, so Number must take digits without
    // a point or exponent.
    bool number_float(number_float_t, const string_t& text) override {
        return Hook([&] { return reader_.Number(text); });
    }
    bool string(string_t& v) override { return Put(Json(std::move(v))); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& k) override {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return Fail(e.what());
    }

    Json root;
    std::string error;
    std::exception_ptr thrown;

private:
    struct Frame {
        Json value;
        std::string key;
    };

    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
    template <typename F>
    bool Hook(F&& make) {
        // The exception is kept rather than let through the parser; false ends the parse, and
        // Parse rethrows it with its type intact.
        try {
            return Put(make());
        } catch (...) {
            thrown = std::current_exception();
            return false;
        }
    }
    bool Open(Json container) {
        // Counts the containers already open: with maxDepth 64 the 65th nested one is refused.
        if (static_cast<int>(stack_.size()) >= reader_.limits_.maxDepth)
            return Fail("nesting deeper than " + std::to_string(reader_.limits_.maxDepth));
        stack_.push_back({std::move(container), {}});
        return true;
    }
    bool Close() {
        // The finished container must leave the stack before Put, which would otherwise take its
        // own frame for the parent.
        Json done = std::move(stack_.back().value);
        stack_.pop_back();
        return Put(std::move(done));
    }
    bool Put(Json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        // Array elements have no key, so they are stored without a call to Member.
        if (top.value.is_array()) {
            top.value.push_back(std::move(value));
            return true;
        }
        try {
            // Member needs the key before the next line moves it away. A repeated key calls Member
            // each time, and the last result replaces the stored one.
            Json stored = reader_.Member(top.key, std::move(value));
            top.value[std::move(top.key)] = std::move(stored);
        } catch (...) {
            thrown = std::current_exception();
            return false;
        }
        return true;
    }

    JsonHookReader& reader_;
    std::vector<Frame> stack_;
};

Json JsonHookReader::Parse(std::string_view text) {
    if (text.size() > limits_.maxText)
        throw JsonHookError("JSON text of " + std::to_string(text.size()) + " bytes is above the cap of " +
                            std::to_string(limits_.maxText));
    Sax sax(*this);
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    // Checked ahead of ok, because a hook's exception leaves error empty and would be reported as
    // malformed JSON.
    if (sax.thrown) std::rethrow_exception(sax.thrown);
    if (!ok) throw JsonHookError(sax.error.empty() ? std::string("malformed JSON") : sax.error);
    return std::move(sax.root);
}

Json JsonHookReader::Number(std::string_view text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A magnitude too small for a double, such as 1e-999, gives a range error here and becomes 0.
    if (ec != std::errc() || end != text.data() + text.size()) v = 0;
    return Json(v);
}

std::string JsonHookWriter::Write(const Json& value) {
    out_.clear();
    first_.clear();
    afterKey_ = false;
    Value(value);
    return Take();
}

void JsonHookWriter::Separate() {
    // A value right after its key takes no comma. In {"a":1,"b":2} the key a clears the object's
    // flag, the value 1 only resets afterKey_, and the key b then writes the comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
}

void JsonHookWriter::Open(char c) {
    // Runs before the push, so that the comma and the flag are those of the enclosing container.
    Separate();
    out_ += c;
    first_.push_back(true);
}

void JsonHookWriter::Close(char c) {
    out_ += c;
    if (!first_.empty()) first_.pop_back();
}

void JsonHookWriter::Key(std::string_view key) {
    Separate();
    AppendString(key, out_);
    out_ += ':';
    afterKey_ = true;
}

void JsonHookWriter::Value(const Json& value) {
    Separate();
    Emit(value);
}

void JsonHookWriter::AppendString(std::string_view s, std::string& out) {
    bool plain = true;
    for (unsigned char c : s)
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
    if (plain) {
        out += '"';
        out.append(s);
        out += '"';
        return;
    }
    // Bytes from 0x80 up come here so that the library checks the UTF-8: valid text stays
    // unescaped and broken sequences become U+FFFD.
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void JsonHookWriter::Emit(const Json& value) {
    // Nested values are offered too, unless Special took the container around them. An override
    // that answers false must leave out_ untouched, since the standard form is appended after it.
    if (Special(value, out_)) return;
    switch (value.type()) {
        case Json::value_t::object: {
            out_ += '{';
            bool first = true;
            for (const auto& [k, v] : value.items()) {
                if (!first) out_ += ',';
                first = false;
                AppendString(k, out_);
                out_ += ':';
                Emit(v);
            }
            out_ += '}';
            return;
        }
        case Json::value_t::array: {
            out_ += '[';
            bool first = true;
            for (const auto& v : value) {
                if (!first) out_ += ',';
                first = false;
                Emit(v);
            }
            out_ += ']';
            return;
        }
        case Json::value_t::number_float: {
            double d = value.get<double>();
            // dump() would write NaN or infinity as null and so hide the loss.
            if (!std::isfinite(d)) throw JsonHookError("a non-finite number has no JSON form");
            out_ += FormatDouble(d);
            return;
        }
        case Json::value_t::string:
            AppendString(value.get_ref<const std::string&>(), out_);
            return;
        default:
            out_ += value.dump();
            return;
    }
}

}  // namespace Platform::Reflect
