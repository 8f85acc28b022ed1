#pragma once
// A key/value message: a command and ordered (key, term) entries. Layout: the command as a key,
// then each entry's key and value, to the end of the buffer. A key is [byte n][n bytes] (an entry
// without a key is [0]); a value is its term's writer form, read back as [u16 L] then L bytes:
// [131] and a composite, or a simple value form. The next entry starts after those L bytes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlKVMessage {
public:
    static constexpr int VER = 131;
    // Only the low 8 bits of a key's count are written.
    static constexpr size_t MAX_KEY_LENGTH = 255;

    std::optional<std::string> _cmd;
    std::vector<std::optional<std::string>> _key;
    // Terms; nullptr stands for a value that is not a term (written as nil).
    std::vector<ErlTypePtr> _value;
    std::string jsonString;
    bool _isErrorTips = true;

    ErlKVMessage() = default;
    explicit ErlKVMessage(std::optional<std::string> cmd) : _cmd(std::move(cmd)) {}

    const std::optional<std::string>& Cmd() const { return _cmd; }
    void Cmd(std::optional<std::string> cmd) { _cmd = std::move(cmd); }
    const std::vector<std::optional<std::string>>& Key() const { return _key; }
    const std::vector<ErlTypePtr>& Value() const { return _value; }
    bool IsErrorTips() const { return _isErrorTips; }
    void IsErrorTips(bool on) { _isErrorTips = on; }

    // Replaces the value of an existing key (the entry keeps its place), else appends.
    void addValue(const std::optional<std::string>& key, ErlTypePtr value);
    ErlTypePtr getValue(const std::optional<std::string>& key) const;
    // The request serial: the keyless entry's ErlInt (or ErlByte), else 0.
    int32_t getPort() const;

    // Takes the next serial into the keyless entry and writes the message. A refused key or
    // value (ArgumentException, NotSupportedException naming the key) leaves data as it was.
    void bytesWrite(ByteBuffer& data);
    // Reads the command and then entries to the end of the buffer; broken entries are logged
    // as a warning and the entries read so far are kept.
    void bytesRead(ByteBuffer& data);

    void bytesWriteKey(ByteBuffer& data, const std::optional<std::string>& key);
    void bytesWriteValue(ByteBuffer& data, const ErlTypePtr& value);
    void bytesWriteInfo(ByteBuffer& data);
    std::optional<std::string> bytesReadKey(ByteBuffer& data);
    ErlTypePtr bytesReadValue(ByteBuffer& data);
    void bytesReadInfo(ByteBuffer& data);
    static std::optional<std::vector<uint8_t>> DefaultToUTF8Byte(const std::optional<std::string>& text);

    // Log texts
    std::string toString() const;
    // Built once and kept, even when the message changes later.
    std::string toJsonString();
    std::string getLogStr();
    std::string getLogColorStr();
    static std::string setColor(const std::string& text, const std::string& color);

private:
    std::ptrdiff_t indexOf(const std::optional<std::string>& key) const;
};

}  // namespace OrvaneClient
