#pragma once
// What the SDK layer needs of the engine beyond the log: packed resources and persistent
// settings. One replaceable instance, so tests swap it; the default reads the platform layer.
#include <memory>
#include <optional>
#include <string>

namespace VornSpace {

class IHost {
public:
    virtual ~IHost() = default;
    // The packed text resource under a key without extension; none when it is not packed.
    virtual std::optional<std::string> LoadText(const std::string& key) = 0;

    // Persistent key-value settings.
    virtual std::optional<std::string> GetString(const std::string& key) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void Save() = 0;
};

class Host {
public:
    static std::shared_ptr<IHost> Get();
    // nullptr restores the platform host.
    static void Set(std::shared_ptr<IHost> host);
};

}  // namespace VornSpace
