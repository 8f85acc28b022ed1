/*
 * Turns a command and its ordered entries into bytes and back, and renders them as log text. Keys
 * and terms lie in two parallel vectors, so an index found in one is used in the other and both
 * must grow together. Writing puts a fresh serial into the keyless entry, then the command, then
 * the entries in order. Reading takes the command and then entries until the buffer ends,
 * replacing the value of a key it already holds.
 */
#include "OrvaneClient/Net/ErlKVMessage.h"

#include <unordered_map>

#include "OrvaneClient/Net/ConnectCount.h"
#include "OrvaneClient/Net/ErlInt.h"
#include "OrvaneClient/Net/ErlNullList.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneClient {

using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::BrokenDataException;
using OrvaneEngineCore::NotSupportedException;

namespace {
std::string keyText(const std::optional<std::string>& key) { return key ? *key : std::string("empty"); }

// The lead byte gives the sequence length, and each byte after it must have the form 10xxxxxx. A
// text ending in a lone 0xC3 is refused, because that lead byte asks for two bytes and one is
// left.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}
}  // namespace

// Two absent keys compare equal, so nullopt finds the keyless entry. The first match wins.
std::ptrdiff_t ErlKVMessage::indexOf(const std::optional<std::string>& key) const {
    for (size_t i = 0; i < _key.size(); ++i)
        if (_key[i] == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void ErlKVMessage::addValue(const std::optional<std::string>& key, ErlTypePtr value) {
    auto i = indexOf(key);
    if (i >= 0) {
        _value[static_cast<size_t>(i)] = std::move(value);
        return;
    }
    _key.push_back(key);
    _value.push_back(std::move(value));
}

ErlTypePtr ErlKVMessage::getValue(const std::optional<std::string>& key) const {
    auto i = indexOf(key);
    return i >= 0 ? _value[static_cast<size_t>(i)] : nullptr;
}

int32_t ErlKVMessage::getPort() const {
    // Read for every reply: no counted copy of the term.
    auto i = indexOf(std::nullopt);
    // The cast gives null for a nil value or a term of another type, which then counts as serial
    // 0. An ErlByte passes, since it derives from ErlInt.
    const auto* number = i >= 0 ? dynamic_cast<const ErlInt*>(_value[static_cast<size_t>(i)].get()) : nullptr;
    return number ? number->_value : 0;
}

void ErlKVMessage::bytesWrite(ByteBuffer& data) {
    // A message written again replaces its old serial in place rather than gaining a second
    // keyless entry. The rollback below restores the buffer alone; the new serial stays in the
    // entry.
    addValue(std::nullopt, std::make_shared<ErlInt>(ConnectCount::getInstance().number()));
    int start = data.top();
    try {
        bytesWriteKey(data, _cmd);
        bytesWriteInfo(data);
    } catch (...) {
        // Cuts off the command and the entries written before the refused one, so no partial
        // message stays in the buffer.
        data.top(start);
        throw;
    }
}

void ErlKVMessage::bytesWriteInfo(ByteBuffer& data) {
    for (size_t i = 0; i < _key.size(); ++i) {
        bytesWriteKey(data, _key[i]);
        try {
            bytesWriteValue(data, _value[i]);
        } catch (const ArgumentException& e) {
            // Rethrown as the same type with the key added, because the term that refused does not
            // know which entry it belongs to.
            throw ArgumentException("ErlKVMessage bytesWrite, key=" + keyText(_key[i]) + ", " + e.what());
        } catch (const NotSupportedException& e) {
            throw NotSupportedException("ErlKVMessage bytesWrite, key=" + keyText(_key[i]) + ", " + e.what());
        }
    }
}

void ErlKVMessage::bytesWriteKey(ByteBuffer& data, const std::optional<std::string>& key) {
    if (!key) {
        // A count of 0 marks the missing key. An empty string also has the count 0, so it reads
        // back as a missing key.
        data.writeByte(0);
        return;
    }
    auto bytes = DefaultToUTF8Byte(key);
    if (!bytes) throw ArgumentException("ErlKVMessage bytesWriteKey, key is not UTF-8: " + *key);
    if (bytes->size() > MAX_KEY_LENGTH)
        throw ArgumentException("ErlKVMessage bytesWriteKey, key longer than 255 bytes:" +
                                std::to_string(bytes->size()) + ", key=" + *key);
    data.writeByte(static_cast<int>(bytes->size()));
    data.writeBytes(*bytes);
}

void ErlKVMessage::bytesWriteValue(ByteBuffer& data, const ErlTypePtr& value) {
    // Terms write straight into data; the caller rolls the whole message back on a refusal.
    if (value) value->bytesWrite(data);
    else data.writeByte(ErlNullList::TAG);
}

void ErlKVMessage::bytesRead(ByteBuffer& data) {
    // Read outside the try block: a command that overruns the buffer raises to the caller, while
    // the same break in an entry is logged and ends the reading.
    _cmd = bytesReadKey(data);
    try {
        bytesReadInfo(data);
    } catch (const BrokenDataException& e) {
        OrvaneEngineCore::Log::Warning(e, "ErlKVMessage bytesRead, cmd=", keyText(_cmd), ", entries kept:", _key.size());
    }
}

void ErlKVMessage::bytesReadInfo(ByteBuffer& data) {
    // addValue's rule (a known key is replaced in place), with an index so that a body of many
    // small entries reads in linear time.
    std::unordered_map<std::string, size_t> index;
    // The index holds strings, so the entry without a key needs a slot of its own.
    std::optional<size_t> keyless;
    for (size_t i = 0; i < _key.size(); ++i) {
        // emplace leaves an existing index alone, so a repeated key keeps its first position, the
        // one indexOf would find.
        if (_key[i]) index.emplace(*_key[i], i);
        else if (!keyless) keyless = i;
    }
    while (data.position() < data.top()) {
        auto key = bytesReadKey(data);
        auto value = bytesReadValue(data);
        std::optional<size_t> at = keyless;
        if (key) {
            auto it = index.find(*key);
            at = it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
        }
        if (at) {
            _value[*at] = std::move(value);
            continue;
        }
        // Recorded before the push, while the size is still the new entry's position, and before
        // key is moved from. With three entries held, the new one gets index 3.
        if (key) index.emplace(*key, _key.size());
        else keyless = _key.size();
        _key.push_back(std::move(key));
        _value.push_back(std::move(value));
    }
}

std::optional<std::string> ErlKVMessage::bytesReadKey(ByteBuffer& data) {
    int n = data.readUnsignedByte();
    if (n == 0) return std::nullopt;
    // Must come before the raw pointer read below, which takes n bytes without the buffer checking
    // them.
    if (n > data.length())
        throw BrokenDataException(data.ToString() + " ErlKVMessage bytesReadKey, data overflow:" + std::to_string(n));
    const uint8_t* p = data.getArray().data() + data.position();
    std::string key = ErlText::fromLatin1(p, static_cast<size_t>(n));
    data.position(data.position() + n);
    return key;
}

ErlTypePtr ErlKVMessage::bytesReadValue(ByteBuffer& data) {
    // The length covers the value's bytes after it (the 131 of a composite included), so the next
    // entry starts there whatever the reader made of the value: a value it does not read (a term
    // without a class, an integer behind 131) loses only itself.
    int length = data.readUnsignedShort();
    // Counted from after the length field: a field at position 10 holding 5 leaves the position at
    // 12, so the next entry starts at 17.
    int next = data.position() + length;
    if (length > data.length())
        throw BrokenDataException(data.ToString() + " ErlKVMessage bytesReadValue, data overflow:" + std::to_string(length));
    ErlTypePtr value;
    if (data.readUnsignedByte() == VER) {
        value = OrvaneCoreByteKit::complexAnalyse(data);
    } else {
        // The byte just read was the tag of a simple value, not the composite mark, so it is given
        // back for simpleAnalyse to read.
        data.position(data.position() - 1);
        value = OrvaneCoreByteKit::simpleAnalyse(data);
    }
    // A reader past this point has consumed bytes of the next entry, so its value cannot be kept.
    if (data.position() > next)
        throw BrokenDataException(data.ToString() + " ErlKVMessage bytesReadValue, value overruns its length:" +
                                  std::to_string(length));
    data.position(next);
    return value;
}

// An absent text and malformed UTF-8 both give nullopt. bytesWriteKey handles the absent key
// beforehand, so there nullopt means malformed.
std::optional<std::vector<uint8_t>> ErlKVMessage::DefaultToUTF8Byte(const std::optional<std::string>& text) {
    if (!text || !validUtf8(*text)) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::string ErlKVMessage::toString() const {
    std::string keys = "[";
    for (size_t i = 0; i < _key.size(); ++i) {
        if (i) keys.push_back(',');
        keys += _key[i] ? *_key[i] : std::string("null");
    }
    std::string values = "[";
    for (size_t i = 0; i < _value.size(); ++i) {
        if (i) values.push_back(',');
        values += _value[i] ? _value[i]->getValueString() : std::string("null");
    }
    return "[_cmd=" + _cmd.value_or("") + ",_key=" + keys + "],_value=" + values + "]]";
}

std::string ErlKVMessage::toJsonString() {
    // A built text is at least {}, so an empty string can stand for not built yet.
    if (!jsonString.empty()) return jsonString;
    std::string text = "{";
    bool first = true;
    for (size_t i = 0; i < _key.size(); ++i) {
        // Entries without a term are left out. The comma therefore follows the first flag and not
        // the index: when entry 0 is skipped, entry 1 must not start with a comma.
        if (!_value[i]) continue;
        if (!first) text.push_back(',');
        first = false;
        text += _value[i]->getString(_key[i]);
    }
    text.push_back('}');
    jsonString = text;
    return jsonString;
}

std::string ErlKVMessage::getLogStr() { return "Cmd : " + _cmd.value_or("") + "\n\n" + toJsonString() + "\n"; }

std::string ErlKVMessage::getLogColorStr() {
    return "[" + setColor(std::to_string(getPort()), "green") + "] cmd=" + setColor(_cmd.value_or(""), "yellow") +
           "  data= " + toJsonString();
}

std::string ErlKVMessage::setColor(const std::string& text, const std::string& color) {
    return "<color=" + color + ">" + text + "</color>";
}

}  // namespace OrvaneClient
