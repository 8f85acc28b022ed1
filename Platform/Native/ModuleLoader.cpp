/*
 * Turns the bytes of an envelope into a running module or a kept block of metadata. Verify parses
 * the envelope, copies the payload into a sealed memory file while hashing it, checks signature
 * and release, and returns a VerifiedModule owning the file and a read-only mapping of it. Load or
 * SupplementMetadata then consumes that object: Load opens the sealed file through the dynamic
 * loader and runs its entry, while SupplementMetadata keeps just the mapping. Under the rollback
 * guard both record the module's counter only after success, and the next Verify compares against
 * it.
 */
#include "Platform/Native/ModuleLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Text/Base64.h"
#include "Platform/Text/Digest.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

std::vector<uint8_t> Sha512(std::span<const uint8_t> bytes) {
    Digest d(DigestKind::SHA512);
    d.Update(bytes.data(), bytes.size());
    return d.Final();
}

// No part may hold a NUL (names and versions are of a small alphabet), so the parts cannot shift.
std::vector<uint8_t> Message(std::string_view name, const ModuleRelease& release, const std::vector<uint8_t>& digest) {
    // For name "a", app version "1.0", an empty hot version and any payload this gives 17 + 2 + 4
    // + 1 bytes of NUL-ended text, 8 of counter and 64 of digest: 96 in all. The empty hot version
    // still contributes its NUL, so the number of separators is fixed.
    std::vector<uint8_t> m;
    auto text = [&](std::string_view part) {
        m.insert(m.end(), part.begin(), part.end());
        m.push_back(0);
    };
    text(ModuleEnvelope::kDomain);
    text(name);
    text(release.appVersion);
    text(release.hotVersion);
    for (int shift = 56; shift >= 0; shift -= 8) m.push_back(static_cast<uint8_t>(release.counter >> shift));
    m.insert(m.end(), digest.begin(), digest.end());
    return m;
}

bool IsTagText(std::string_view text) {
    // Explicit ranges keep the test independent of the locale. Empty text passes, so callers that
    // need at least one character check that themselves.
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
            return false;
    return true;
}

std::string Quoted(std::string_view text) { return "\"" + SafePath::Printable(text) + "\""; }

void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    // The highest byte goes first: value 258 in 2 bytes starts with shift 8 and appends 1, then 2.
    // BigEndian reverses it: (1 << 8) | 2 is 258.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint64_t BigEndian(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool Refuse(std::string* reason, std::string why) {
    if (reason) *reason = std::move(why);
    return false;
}

// A shared object for the machine this runs on, as far as its header tells.
bool IsSharedObject(std::span<const uint8_t> p) {
    using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
#if defined(__x86_64__)
    constexpr int machine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr int machine = EM_AARCH64;
#elif defined(__i386__)
    constexpr int machine = EM_386;
#elif defined(__arm__)
    constexpr int machine = EM_ARM;
#else
#error "no ELF machine number for this target"
#endif
    // The size is checked before the header is read, so an empty or short payload is simply no
    // shared object. The header is copied out because the payload starts wherever the name and
    // versions end, which need not be aligned for it.
    if (p.size() < sizeof(Ehdr)) return false;
    Ehdr h;
    std::memcpy(&h, p.data(), sizeof h);
    return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
           h.e_ident[EI_DATA] == ELFDATA2LSB && h.e_type == ET_DYN && h.e_machine == machine;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
struct Mapping {
    // mmap reports failure with MAP_FAILED and not with null, so that is the value for "nothing to
    // unmap".
    void* p = MAP_FAILED;
    size_t size = 0;
    ~Mapping() {
        if (p != MAP_FAILED) ::munmap(p, size);
    }
};

int MemoryFile(const std::string& name) {
    // The label only describes the file, so it need not be unique. A valid name makes it at most 7
    // + 64 = 71 bytes, well within what memfd_create takes.
    const std::string label = "module:" + name;
#ifdef MFD_EXEC
    int fd = ::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd >= 0 || errno != EINVAL) return fd;  // EINVAL: a kernel from before executable memory files
#endif
    // MFD_ALLOW_SEALING has to be given at creation: without it the F_ADD_SEALS in Verify would
    // fail.
    return ::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what was done. An
        // interrupted call is retried; a result of 0 counts as failure, since repeating it could
        // loop forever.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A delivered module: its library stays mapped for the process's life.
class LoadedModule : public Module {
public:
    LoadedModule(std::string name, void* handle, int fd) : Module(std::move(name)), handle_(handle), fd_(fd) {}
    void* handle() const { return handle_; }

private:
    void* handle_;
    [[maybe_unused]] int fd_;  // kept open: the library's path names it, and a reused number would alias it
};

// The sealed mappings of kept supplements, never unmapped (Module::Supplement hands them out).
std::mutex supplementsLock;
std::vector<VerifiedModule>& KeptSupplements() {
    // Allocated and never deleted, so no destructor at process exit unmaps bytes that spans from
    // Module::Supplement still point to. When the vector grows, its elements are moved and each
    // move hands over the same mapping address, so those spans stay valid too.
    static auto* kept = new std::vector<VerifiedModule>();
    return *kept;
}

}  // namespace

// ---- envelope

bool ModuleEnvelope::IsValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && IsTagText(name);
}

std::string ModuleEnvelope::CheckRelease(const ModuleRelease& r) {
    // The app version must be present while the hot version may be empty. Both caps are below 256,
    // which is what lets Encode write each length as one byte.
    if (r.appVersion.empty() || r.appVersion.size() > kMaxAppVersionBytes || !IsTagText(r.appVersion))
        return "app version " + Quoted(r.appVersion) + " is not 1 to 32 of A-Z a-z 0-9 _ . -";
    if (r.hotVersion.size() > kMaxHotVersionBytes || !IsTagText(r.hotVersion))
        return "hot version " + Quoted(r.hotVersion) + " is not 0 to 64 of A-Z a-z 0-9 _ . -";
    return {};
}

std::optional<ModuleEnvelope> ModuleEnvelope::Parse(std::span<const uint8_t> bytes, std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<ModuleEnvelope> {
        Refuse(reason, std::move(why));
        return std::nullopt;
    };
    if (bytes.size() < kMagic.size() || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        return refuse("not a module envelope");
    // `at` is the read position, and each step compares with left() before it advances, so the
    // subtraction cannot wrap. With name "a", app version "1.0" and no hot version: format at 4,
    // name length at 5, name at 7, app version length at 8 and text at 9, hot version length at
    // 12, counter at 13, signature at 21, payload length at 85, payload from 93.
    size_t at = kMagic.size();
    auto left = [&] { return bytes.size() - at; };
    if (left() < 1) return refuse("truncated before the format byte");
    // Format 1 signed no release: any older module of the same key would pass as the newest.
    if (bytes[at] == 1) return refuse("envelope format 1 signs no app version, hot version or counter: sign it again with modulesign");
    if (bytes[at] != kFormat) return refuse("envelope format " + std::to_string(bytes[at]) + " is not known");
    at += 1;
    if (left() < 2) return refuse("truncated in the name length");
    uint64_t nameLength = BigEndian(&bytes[at], 2);
    at += 2;
    if (nameLength < 1 || nameLength > kMaxNameBytes)
        return refuse("name length " + std::to_string(nameLength) + " outside 1 to " + std::to_string(kMaxNameBytes));
    if (nameLength > left())
        return refuse("name length " + std::to_string(nameLength) + " past the end (" + std::to_string(left()) + " bytes left)");
    ModuleEnvelope e;
    e.name.assign(reinterpret_cast<const char*>(&bytes[at]), nameLength);
    if (!IsValidName(e.name)) return refuse("name \"" + SafePath::Printable(e.name) + "\" has a character outside A-Z a-z 0-9 _ . -");
    at += nameLength;
    for (std::string* tag : {&e.release.appVersion, &e.release.hotVersion}) {
        const char* what = tag == &e.release.appVersion ? "app version" : "hot version";
        if (left() < 1) return refuse(std::string("truncated in the ") + what + " length");
        const size_t length = bytes[at];
        at += 1;
        if (length > left()) return refuse(std::string(what) + " length " + std::to_string(length) + " past the end (" + std::to_string(left()) + " bytes left)");
        tag->assign(reinterpret_cast<const char*>(&bytes[at]), length);
        at += length;
    }
    // The loop above checks the lengths only against the bytes left; the caps, the alphabet and
    // the non-empty app version are checked here for both versions at once.
    if (auto why = CheckRelease(e.release); !why.empty()) return refuse(why);
    if (left() < 8) return refuse("truncated in the counter");
    e.release.counter = BigEndian(&bytes[at], 8);
    at += 8;
    if (left() < kSignatureBytes) return refuse("truncated in the signature");
    // Signature and payload are views, not copies: the caller's buffer must outlive the envelope.
    // Name and versions are copied.
    e.signature = bytes.subspan(at, kSignatureBytes);
    at += kSignatureBytes;
    if (left() < 8) return refuse("truncated in the payload length");
    uint64_t payloadLength = BigEndian(&bytes[at], 8);
    at += 8;
    if (payloadLength > kMaxPayloadBytes)
        return refuse("payload of " + std::to_string(payloadLength) + " bytes is over the cap of " + std::to_string(kMaxPayloadBytes));
    // Compared with what is left rather than by adding to the position, so no length read from the
    // file can overflow the sum.
    if (payloadLength > left())
        return refuse("payload length " + std::to_string(payloadLength) + " past the end (" + std::to_string(left()) + " bytes left)");
    e.payload = bytes.subspan(at, payloadLength);
    at += payloadLength;
    if (left() != 0) return refuse(std::to_string(left()) + " trailing bytes after the payload");
    return e;
}

std::vector<uint8_t> ModuleEnvelope::Encode(std::string_view name, const ModuleRelease& release, std::span<const uint8_t> signature,
                                            std::span<const uint8_t> payload) {
    // Bad arguments throw here, whereas Parse returns a reason: Encode's input comes from the
    // calling program, Parse's from a file. The checks match Parse's limits, so what is written
    // can be read back.
    if (!IsValidName(name)) throw std::invalid_argument("module name \"" + std::string(name) + "\" is not 1 to 64 of A-Z a-z 0-9 _ . -");
    if (auto why = CheckRelease(release); !why.empty()) throw std::invalid_argument(why);
    if (signature.size() != kSignatureBytes) throw std::invalid_argument("a module signature is 64 bytes");
    if (payload.size() > kMaxPayloadBytes) throw std::invalid_argument("module payload over 256 MiB");
    std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
    out.reserve(kMagic.size() + 3 + name.size() + kSignatureBytes + 8 + payload.size());
    out.push_back(kFormat);
    out.push_back(static_cast<uint8_t>(name.size() >> 8));
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (const std::string* tag : {&release.appVersion, &release.hotVersion}) {
        out.push_back(static_cast<uint8_t>(tag->size()));
        out.insert(out.end(), tag->begin(), tag->end());
    }
    AppendBigEndian(out, release.counter, 8);
    out.insert(out.end(), signature.begin(), signature.end());
    AppendBigEndian(out, payload.size(), 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> ModuleEnvelope::SignedMessage(std::string_view name, const ModuleRelease& release,
                                                   std::span<const uint8_t> payload) {
    // Verify hashes the payload piece by piece instead but builds its message with the same
    // Message function, so signer and verifier cannot differ in layout.
    return Message(name, release, Sha512(payload));
}

// ---- rollback guard

uint64_t ModuleExpectation::HighestCounter(const std::string& name) {
    auto text = ProtectedStore::GetString(CounterKey(name));
    if (!text) return 0;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number that fits: "42" gives 42, while "42x" or a value over 64
    // bits gives 0.
    return ec == std::errc() && end == text->data() + text->size() ? value : 0;
}

namespace {

void RecordCounter(const VerifiedModule& module) {
    // Written only when strictly higher, so the record never goes down: with 7 recorded, a module
    // of counter 7 leaves it alone and one of 9 stores "9".
    if (module.release().counter > ModuleExpectation::HighestCounter(module.name()))
        ProtectedStore::SetString(ModuleExpectation::CounterKey(module.name()), std::to_string(module.release().counter));
}

}  // namespace

// ---- keys

struct ModuleKeys::Key {
    int index = 0;
    EVP_PKEY* pkey = nullptr;
    // Copies of ModuleKeys share their keys, so this runs once, when the last copy holding the key
    // goes.
    ~Key() { EVP_PKEY_free(pkey); }
};

ModuleKeys::ModuleKeys() = default;
ModuleKeys::~ModuleKeys() = default;
ModuleKeys::ModuleKeys(const ModuleKeys&) = default;
ModuleKeys& ModuleKeys::operator=(const ModuleKeys&) = default;

ModuleKeys ModuleKeys::FromBase64(const std::vector<std::string>& texts) {
    ModuleKeys keys;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto raw = Base64::Decode(texts[i]);
        EVP_PKEY* pkey = raw && raw->size() == 32
                             ? EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size())
                             : nullptr;
        if (!pkey) {
            Log::Error("module signing key " + std::to_string(i) + ": not 32 bytes of base64, skipped");
            continue;
        }
        auto key = std::make_shared<Key>();
        // The index is the position in the given texts, not in keys_: if text 0 is unusable and
        // text 1 is good, the only key held has index 1. Log lines and keyIndex() therefore still
        // point to the configured entry.
        key->index = static_cast<int>(i);
        key->pkey = pkey;
        keys.keys_.push_back(std::move(key));
    }
    if (keys.keys_.empty()) Log::Error("module signing keys: none usable, every module is refused");
    return keys;
}

size_t ModuleKeys::usable() const { return keys_.size(); }

// ---- verified modules

VerifiedModule::VerifiedModule(VerifiedModule&& o) noexcept { *this = std::move(o); }

VerifiedModule& VerifiedModule::operator=(VerifiedModule&& o) noexcept {
    if (this != &o) {
        // What this object held is released first; the exchanges then leave the source with no
        // descriptor and no mapping, so its destructor frees nothing that now belongs here.
        Reset();
        name_ = std::move(o.name_);
        file_ = std::move(o.file_);
        fd_ = std::exchange(o.fd_, -1);
        map_ = std::exchange(o.map_, nullptr);
        size_ = std::exchange(o.size_, 0);
        keyIndex_ = std::exchange(o.keyIndex_, -1);
        release_ = std::move(o.release_);
        guarded_ = std::exchange(o.guarded_, false);
    }
    return *this;
}

VerifiedModule::~VerifiedModule() { Reset(); }

void VerifiedModule::Reset() {
    // Mapping and descriptor are released independently, because either may be gone already: Load
    // takes the descriptor and leaves the mapping, and a kept supplement has a mapping without a
    // descriptor.
    if (map_) ::munmap(const_cast<uint8_t*>(map_), size_);
    if (fd_ >= 0) ::close(fd_);
    map_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

// ---- registrar

void ModuleRegistrar::AddType(const Reflect::TypeInfo& type) {
    // A type with no module yet, or already with this one, is accepted, and adding the same type
    // again does nothing. Its module field is not touched here; Load sets it after the entry
    // returns.
    if (!type.module.empty() && type.module != moduleName_)
        throw std::logic_error("type " + type.fullName + " belongs to module " + type.module);
    for (const auto* t : types_)
        if (t == &type) return;
    types_.push_back(&type);
}

const char* MetadataResultName(MetadataResult result) {
    switch (result) {
        case MetadataResult::OK: return "OK";
        case MetadataResult::Duplicate: return "Duplicate";
    }
    return "?";
}

// ---- loader

VerifiedModule ModuleLoader::Verify(std::string_view assetName, std::span<const uint8_t> bytes, const ModuleKeys& keys,
                                    std::string_view file, const ModuleExpectation& expected, std::string* reason) {
    std::string why;
    VerifiedModule out;
    // Refusals are written as `return why = ..., refused()`: the comma sets the reason first, and
    // the lambda, which holds `why` by reference, then logs it and returns an empty module.
    auto refused = [&] {
        Log::Error("module " + SafePath::Printable(assetName) + " refused (" + SafePath::Printable(file) + "): " + why);
        if (reason) *reason = why;
        return VerifiedModule();
    };
    if (keys.usable() == 0) return why = "no usable signing key", refused();
    auto envelope = ModuleEnvelope::Parse(bytes, &why);
    if (!envelope) return refused();
    if (envelope->name != assetName) return why = "signed as \"" + envelope->name + "\"", refused();
    // This also turns away an empty payload, so the mmap below is never asked for zero bytes,
    // which it would fail.
    if (!IsSharedObject(envelope->payload)) return why = "the payload is not an ELF shared object for this machine", refused();

    // One pass over the payload: each piece is written into the memory file and hashed while it
    // is still in the cache, so the bytes hashed are exactly the bytes written; the seals below
    // then fix them, and what Load maps is what was verified.
    Fd fd{MemoryFile(envelope->name)};
    if (fd.fd < 0) return why = std::string("memory file: ") + std::strerror(errno), refused();
    // Room for the whole payload at once, so no write grows the file piece by piece.
    if (::ftruncate(fd.fd, static_cast<off_t>(envelope->payload.size())) != 0)
        return why = std::string("memory file: ") + std::strerror(errno), refused();
    Digest digest(DigestKind::SHA512);
    constexpr size_t kPiece = size_t{256} << 10;  // within the cache between the write and the hash
    for (size_t at = 0; at < envelope->payload.size(); at += kPiece) {
        // The last piece is whatever remains: 600 KiB goes in as 256, 256 and 88. The writes start
        // at offset 0 because ftruncate sets the size without moving the file position.
        const auto piece = envelope->payload.subspan(at, std::min(kPiece, envelope->payload.size() - at));
        if (!WriteAll(fd.fd, piece)) return why = std::string("memory file: ") + std::strerror(errno), refused();
        digest.Update(piece.data(), piece.size());
    }
    // Added only after the last write, since they forbid writing and resizing from then on;
    // F_SEAL_SEAL also freezes the set of seals. Reading them back confirms that all four hold
    // before the signature is considered.
    constexpr int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (::fcntl(fd.fd, F_ADD_SEALS, seals) != 0 || (::fcntl(fd.fd, F_GET_SEALS) & seals) != seals)
        return why = std::string("sealing: ") + std::strerror(errno), refused();
    Mapping map;
    map.size = envelope->payload.size();
    map.p = ::mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE, fd.fd, 0);
    if (map.p == MAP_FAILED) return why = std::string("mapping: ") + std::strerror(errno), refused();
    const ModuleRelease& release = envelope->release;
    const std::vector<uint8_t> message = Message(envelope->name, release, digest.Final());

    int matched = -1;
    for (const auto& key : keys.keys_) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 takes no separate digest, hence the null digest argument and the single call
        // over the whole message. A context that cannot be made counts as a mismatch for that key,
        // and the first key that matches ends the search.
        bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key->pkey) == 1 &&
                  EVP_DigestVerify(ctx, envelope->signature.data(), envelope->signature.size(), message.data(), message.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (ok) {
            matched = key->index;
            break;
        }
    }
    if (matched < 0) return why = "the signature matches no key", refused();
    // The release is read only once its signature holds.
    if (expected.appVersion && release.appVersion != *expected.appVersion)
        return why = "signed for app version " + Quoted(release.appVersion) + ", not " + Quoted(*expected.appVersion), refused();
    if (expected.hotVersion && release.hotVersion != *expected.hotVersion)
        return why = "signed for hot version " + Quoted(release.hotVersion) + ", the update asked for " + Quoted(*expected.hotVersion),
               refused();
    if (expected.rollbackGuard) {
        const uint64_t highest = ModuleExpectation::HighestCounter(envelope->name);
        // An equal counter passes, so the same release loads again at the next start: with 7
        // recorded, 7 is accepted and 6 refused.
        if (release.counter < highest)
            return why = "counter " + std::to_string(release.counter) + " is older than the highest loaded, " + std::to_string(highest),
                   refused();
    }

    out.name_ = envelope->name;
    out.file_ = std::string(file);
    // Ownership leaves the two guards only here, once nothing can be refused any more. On every
    // earlier return they close the file and unmap it.
    out.fd_ = std::exchange(fd.fd, -1);
    out.map_ = static_cast<const uint8_t*>(std::exchange(map.p, MAP_FAILED));
    out.size_ = map.size;
    out.keyIndex_ = matched;
    out.release_ = release;
    out.guarded_ = expected.rollbackGuard;
    Log::Info("module " + out.name_ + ": verified (key " + std::to_string(matched) + "), " + std::to_string(out.size_) + " bytes, app " +
              release.appVersion + " hot " + Quoted(release.hotVersion) + " counter " + std::to_string(release.counter));
    return out;
}

std::shared_ptr<Module> ModuleLoader::Load(VerifiedModule module, std::string* reason) {
    // An empty module is a caller's mistake, so it throws instead of being reported as a refusal.
    if (!module) throw std::invalid_argument("ModuleLoader::Load needs a verified module");
    std::string why;
    auto refused = [&] {
        Log::Error("module " + module.name() + " refused (" + SafePath::Printable(module.file()) + "): " + why);
        if (reason) *reason = why;
        return nullptr;
    };
    // Checked before dlopen so that a taken name does not run the library's constructors for
    // nothing. Module::Add below checks again, because another thread may enter the name in the
    // meantime.
    if (Module::FindLoaded(module.name())) return why = "a module of that name is already loaded", refused();

    // From here on nothing is unloaded, refused or not: the library's constructors may already
    // have entered types into Reflect, which outlive any caller.
    const std::string path = "/proc/self/fd/" + std::to_string(module.fd_);
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded after it.
    dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        return why = e ? e : "the dynamic loader refused it", refused();
    }
    // Taken out before the entry is looked up, so the refusals below leave the descriptor open as
    // well, in step with the library that stays loaded. The read-only mapping still goes with
    // `module` when this function returns.
    const int fd = std::exchange(module.fd_, -1);  // stays open with the library (DeliveredModule::fd_)
    using Entry = void (*)(ModuleRegistrar&);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, kEntry));
    if (!entry) return why = std::string("no entry ") + kEntry, refused();
    ModuleRegistrar registrar(module.name());
    try {
        // The registrar only collects pointers, so an entry that throws halfway has not put any of
        // its types under this module through it.
        entry(registrar);
    } catch (const std::exception& e) {
        return why = std::string("its entry threw: ") + e.what(), refused();
    } catch (...) {
        return why = "its entry threw", refused();
    }
    // Types join the module only once its entry has finished.
    for (const auto* t : registrar.types()) const_cast<Reflect::TypeInfo*>(t)->module = module.name();
    auto loaded = std::make_shared<LoadedModule>(module.name(), handle, fd);
    if (!Module::Add(loaded)) return why = "a module of that name is already loaded", refused();
    // Last, so that a module refused by any step above does not raise the counter that later ones
    // are held to.
    if (module.guarded_) RecordCounter(module);
    return loaded;
}

MetadataResult ModuleLoader::SupplementMetadata(VerifiedModule module, MetadataMode mode) {
    (void)mode;  // the kept bytes may describe more than the compiled code has: nothing to check
    if (!module) throw std::invalid_argument("ModuleLoader::SupplementMetadata needs a verified module");
    // Held to the end, so that entering the span and keeping its mapping happen as one step among
    // callers. The registry's own lock is taken inside this one, in AddSupplement.
    std::lock_guard<std::mutex> g(supplementsLock);
    // On a duplicate, `module` is destroyed on return with its own mapping and descriptor; the
    // bytes kept first are a different mapping and stay.
    if (!Module::AddSupplement(module.name(), module.bytes())) return MetadataResult::Duplicate;
    if (module.guarded_) RecordCounter(module);
    ::close(std::exchange(module.fd_, -1));  // the mapping alone keeps the bytes
    // The span entered above stays right because the move passes on the mapping's address
    // unchanged. With its descriptor closed, the kept object tests false as a bool although its
    // bytes remain readable.
    KeptSupplements().push_back(std::move(module));
    return MetadataResult::OK;
}

}  // namespace Platform
