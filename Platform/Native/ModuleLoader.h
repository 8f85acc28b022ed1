#pragma once
// Loads code modules delivered at run time, only when signed by a key of the app's own content.
//
// A module travels in an envelope (docs/assets.md): "OVMD", format 2, its name, the release it
// belongs to (app version, hot version, a counter that only goes up), an Ed25519 signature over
// all of these and the payload, an ELF shared object. `Verify` copies the payload into a memory
// file, seals it against any change, checks the signature over the sealed bytes and the release
// against what the caller expects (older counters refused once a newer one loaded); only then
// may `Load` map it executable, from that same sealed file, and run its entry
//   extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar&);
// which adds the module's types to Reflect under its name. Modules are never unloaded and reach
// each other only through Reflect.
//
// Lines: "module <name>: verified (key <i>), <n> bytes, app <v> hot "<t>" counter <c>" (info) and
//        "module <name> refused (<file>): <reason>" (error), for every refusal of Verify and Load.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Native/Module.h"
#include "Platform/Reflect/Reflect.h"

namespace Platform {

// The release a module was signed for. The hot version is empty for the copy shipped with the
// app; the counter only goes up from one release to the next.
struct ModuleRelease {
    std::string appVersion;  // 1 to 32 of [A-Za-z0-9_.-]
    std::string hotVersion;  // 0 to 64 of [A-Za-z0-9_.-]
    uint64_t counter = 0;
};

// The envelope's layout: "OVMD", format byte 2, big-endian u16 name length and the name, u8 app
// version length and the app version, u8 hot version length and the hot version, big-endian u64
// counter, 64-byte signature, big-endian u64 payload length and the payload; nothing after it.
struct ModuleEnvelope {
    static constexpr std::string_view kMagic = "OVMD";
    static constexpr uint8_t kFormat = 2;
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxAppVersionBytes = 32;
    static constexpr size_t kMaxHotVersionBytes = 64;
    static constexpr size_t kSignatureBytes = 64;
    static constexpr uint64_t kMaxPayloadBytes = 256u << 20;
    static constexpr std::string_view kDomain = "orvane-module-v2";

    std::string name;
    ModuleRelease release;
    std::span<const uint8_t> signature;  // inside the parsed bytes
    std::span<const uint8_t> payload;    // inside the parsed bytes

    // Each length checked against what is left; nothing when refused, the reason in *reason.
    static std::optional<ModuleEnvelope> Parse(std::span<const uint8_t> bytes, std::string* reason = nullptr);
    static std::vector<uint8_t> Encode(std::string_view name, const ModuleRelease& release, std::span<const uint8_t> signature,
                                       std::span<const uint8_t> payload);
    // What is signed: "orvane-module-v2", NUL, the name, NUL, the app version, NUL, the hot
    // version, NUL, the counter (big-endian u64), the SHA-512 of the payload.
    static std::vector<uint8_t> SignedMessage(std::string_view name, const ModuleRelease& release,
                                              std::span<const uint8_t> payload);
    // 1 to 64 bytes of [A-Za-z0-9_.-].
    static bool IsValidName(std::string_view name);
    // Empty when the release fits the envelope, else why not.
    static std::string CheckRelease(const ModuleRelease& release);
};

// What the caller will accept besides a good signature: an unset version accepts any. With the
// rollback guard, a counter below the highest one recorded for the module's name (in the
// ProtectedStore, main thread) is refused, and a module that loads records its counter.
struct ModuleExpectation {
    std::optional<std::string> appVersion;
    std::optional<std::string> hotVersion;
    bool rollbackGuard = false;

    // Only the signature is checked: tools and tests.
    static ModuleExpectation Any() { return {}; }
    // The highest counter recorded for a module's name; 0 when none (or unreadable).
    static uint64_t HighestCounter(const std::string& name);
    static std::string CounterKey(const std::string& name) { return "module.counter." + name; }
};

// The public keys modules may be signed with, from the app's content only.
class ModuleKeys {
public:
    ModuleKeys();
    ~ModuleKeys();
    ModuleKeys(const ModuleKeys&);
    ModuleKeys& operator=(const ModuleKeys&);

    // Each text the base64 of a 32-byte Ed25519 public key. Any other is skipped with an error
    // line naming its index; the others keep their indices.
    static ModuleKeys FromBase64(const std::vector<std::string>& texts);
    size_t usable() const;

private:
    friend class ModuleLoader;
    struct Key;
    std::vector<std::shared_ptr<const Key>> keys_;
};

// A payload whose signature checked out, sealed in a memory file, mapped read-only.
class VerifiedModule {
public:
    VerifiedModule() = default;
    VerifiedModule(VerifiedModule&& other) noexcept;
    VerifiedModule& operator=(VerifiedModule&& other) noexcept;
    VerifiedModule(const VerifiedModule&) = delete;
    VerifiedModule& operator=(const VerifiedModule&) = delete;
    ~VerifiedModule();

    explicit operator bool() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }  // where the bytes came from, for lines
    int keyIndex() const { return keyIndex_; }
    const ModuleRelease& release() const { return release_; }
    std::span<const uint8_t> bytes() const { return {map_, size_}; }

private:
    friend class ModuleLoader;
    void Reset();
    std::string name_, file_;
    int fd_ = -1;
    const uint8_t* map_ = nullptr;
    size_t size_ = 0;
    int keyIndex_ = -1;
    ModuleRelease release_;
    bool guarded_ = false;  // its counter is recorded once it loads
};

// What a module's entry receives: it adds the module's types, each once.
class ModuleRegistrar {
public:
    explicit ModuleRegistrar(std::string moduleName) : moduleName_(std::move(moduleName)) {}
    const std::string& moduleName() const { return moduleName_; }

    template <typename T>
    void Add() {
        AddType(Reflect::TypeOf<T>());
    }
    // std::logic_error when the type already belongs to another module.
    void AddType(const Reflect::TypeInfo& type);
    const std::vector<const Reflect::TypeInfo*>& types() const { return types_; }

private:
    std::string moduleName_;
    std::vector<const Reflect::TypeInfo*> types_;
};

enum class MetadataMode { Superset };
enum class MetadataResult { OK, Duplicate };
const char* MetadataResultName(MetadataResult result);

class ModuleLoader {
public:
    static constexpr const char* kEntry = "OrvaneModuleRegister";

    // The envelope's name must equal the asset's and its release fit `expected`; `file` names
    // where the bytes came from.
    static VerifiedModule Verify(std::string_view assetName, std::span<const uint8_t> bytes, const ModuleKeys& keys,
                                 std::string_view file, const ModuleExpectation& expected, std::string* reason = nullptr);
    // Maps the sealed file, runs its entry and enters the module in the registry of loaded modules
    // (Module::FindLoaded; Module::GetType finds the types it added). Refused: a name already
    // loaded, a library the dynamic loader refuses, a missing or throwing entry. Once loaded, a
    // module verified under the rollback guard records its counter (never lowering it).
    static std::shared_ptr<Module> Load(VerifiedModule module, std::string* reason = nullptr);
    // Keeps the sealed bytes by name for the delivered code (Module::Supplement); the first of a
    // name is kept; a kept one records its counter as Load does.
    static MetadataResult SupplementMetadata(VerifiedModule module, MetadataMode mode);
};

}  // namespace Platform
