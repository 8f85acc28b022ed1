#pragma once
// Column plans and the stores of imported tables and parsed rows.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OrvaneEngineCore/Config/Config.h"

namespace OrvaneEngineCore {

namespace detail {
// Key -> position, open addressing with linear probing: a lookup reads one or two neighbouring
// slots instead of a bucket, a node and the entry. Nothing is erased one by one (the map
// rebuilds its index instead).
template <typename K>
class FlatIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t Find(const K& k) const {
        if (used_ == 0) return kNone;
        for (std::size_t i = Home(k);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.pos == kNone) return kNone;
            if (s.key == k) return s.pos;
        }
    }
    // Adds k -> pos unless k is there; the position k has either way, and whether it was added.
    std::pair<std::size_t, bool> TryAdd(const K& k, std::size_t pos) {
        if ((used_ + 1) * 4 > slots_.size() * 3) Grow(std::max<std::size_t>(16, slots_.size() * 2));
        for (std::size_t i = Home(k);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.pos == kNone) {
                s.key = k;
                s.pos = pos;
                ++used_;
                return {pos, true};
            }
            if (s.key == k) return {s.pos, false};
        }
    }
    // Drops the k just added (nothing was added after it).
    void DropLast(const K& k) {
        for (std::size_t i = Home(k);; i = (i + 1) & mask_)
            if (slots_[i].pos != kNone && slots_[i].key == k) {
                slots_[i] = Slot{};
                --used_;
                return;
            }
    }
    void Clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
    }
    void Reserve(std::size_t n) {
        std::size_t want = 16;
        while (want * 3 < n * 4) want *= 2;
        if (want > slots_.size()) Grow(want);
    }

private:
    struct Slot {
        K key{};
        std::size_t pos = kNone;
    };
    std::size_t Home(const K& k) const {
        // Integer and pointer hashes are the values themselves: spread them over the table.
        return static_cast<std::size_t>((static_cast<uint64_t>(std::hash<K>()(k)) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    void Grow(std::size_t size) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        used_ = 0;
        for (auto& s : old)
            if (s.pos != kNone) TryAdd(s.key, s.pos);
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};
}  // namespace detail

// A dictionary that lists its entries in the order they were added.
template <typename K, typename V>
class OrderedMap {
public:
    bool Contains(const K& k) const { return index_.Find(k) != Index::kNone; }
    V* Find(const K& k) {
        std::size_t at = index_.Find(k);
        return at == Index::kNone ? nullptr : &items_[at].second;
    }
    const V* Find(const K& k) const { return const_cast<OrderedMap*>(this)->Find(k); }
    // Adds or replaces; a replaced entry keeps its place.
    V& Set(const K& k, V v) {
        auto [at, added] = index_.TryAdd(k, items_.size());
        if (!added) return items_[at].second = std::move(v);
        try {
            items_.emplace_back(k, std::move(v));
        } catch (...) {
            index_.DropLast(k);
            throw;
        }
        return items_.back().second;
    }
    // Adds when absent (one lookup); false, leaving the entry and v as they were, when present.
    bool TryAdd(const K& k, V&& v) {
        auto [at, added] = index_.TryAdd(k, items_.size());
        if (!added) return false;
        try {
            items_.emplace_back(k, std::move(v));
        } catch (...) {
            index_.DropLast(k);
            throw;
        }
        return true;
    }
    bool Erase(const K& k) {
        std::size_t at = index_.Find(k);
        if (at == Index::kNone) return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        Reindex();
        return true;
    }
    template <typename P>
    void EraseIf(P pred) {
        std::erase_if(items_, [&](auto& kv) { return pred(kv.first, kv.second); });
        Reindex();
    }
    void Clear() {
        items_.clear();
        index_.Clear();
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    void Reserve(std::size_t n) {
        items_.reserve(n);
        index_.Reserve(n);
    }

private:
    using Index = detail::FlatIndex<K>;
    void Reindex() {
        index_.Clear();
        for (std::size_t i = 0; i < items_.size(); ++i) index_.TryAdd(items_[i].first, i);
    }
    std::vector<std::pair<K, V>> items_;
    Index index_;
};

// May rewrite a cell text before it is stored: (line index or 0, field name, text).
using ConfigDataCallBack = std::function<void(int64_t id, const std::string& fieldname, std::string& data)>;

struct FieldAnalyzeInfo {
    explicit FieldAnalyzeInfo(const Platform::Reflect::FieldInfo* fieldInfo);

    const Platform::Reflect::FieldInfo* OriginalFieldInfo = nullptr;
    const Platform::Reflect::TypeRef* OriginalType = nullptr;
    const Platform::Reflect::TypeRef* ElementType = nullptr;
    EConfigFieldType Type = EConfigFieldType::Unsupported;
    bool IsAsset = false;
    int ArrayDimension = 0;
    bool IsReadonlyArray = false;
    // Replaces the innermost array separator (one character, UTF-8) when set.
    std::optional<std::string> SplitCharOverride;

    static EConfigFieldType _parseFieldType(const Platform::Reflect::TypeRef* fieldType);
    static bool _cheakAsset(const Platform::Reflect::FieldInfo* fieldInfo);
};

// Reads a non-empty cell straight into a field of one known C++ type (the member's address);
// `separator` parts an array cell. False: the cell does not read.
using CellWriter = bool (*)(void* field, std::string_view cell, std::string_view separator, std::set<std::string>* assets);

struct ConfigAnalyzeInfo {
    explicit ConfigAnalyzeInfo(ReflectType cfgType);
    void InitTextAnalyzer(const std::vector<std::string>& fieldTypes, const std::vector<std::string>& fieldNames);

    ReflectType RowType = nullptr;
    std::vector<FieldAnalyzeInfo> FieldInfo;
    // One per FieldInfo entry, chosen once with the plan; null: through the field's Value setter.
    std::vector<CellWriter> Writers;
    std::optional<std::vector<int>> AnalyzeOlder;
    EConfigImportType ImportType = EConfigImportType::None;
};

// A row's cells: one text that holds them all, and a view of each into it. Made once, never
// changed, shared by every copy of the line.
struct LineCells {
    LineCells() = default;
    LineCells(const LineCells&) = delete;
    LineCells& operator=(const LineCells&) = delete;
    std::string text;
    std::vector<std::string_view> cells;
};

struct FileLineInfo {
    FileLineInfo() = default;
    // Cells given one by one (after a callback may have rewritten them).
    FileLineInfo(const std::vector<std::string>& cells, ReflectType derivedType);
    // A table line split at TAB, empty cells kept.
    static FileLineInfo FromLine(std::string_view line, ReflectType derivedType);

    const std::vector<std::string_view>& LineData() const;

    // A copy of the line copies no cell.
    std::shared_ptr<const LineCells> Line;
    ReflectType DerivedType = nullptr;
};

struct ConfigByteInfo {
    std::vector<uint8_t> byteData;
    ReflectType DerivedType = nullptr;
    // Why the record cannot be decoded (its header disagrees with the table); empty when sound.
    std::string damage;
};

using ConfigRowMap = OrderedMap<int64_t, std::shared_ptr<Config>>;
using TextStore = OrderedMap<int64_t, FileLineInfo>;
using BinaryStore = OrderedMap<int64_t, ConfigByteInfo>;
using HeaderRows = std::vector<std::vector<std::string>>;

class IConfigDataChecker {
public:
    virtual ~IConfigDataChecker() = default;
    virtual bool CheckClass(ReflectType type) const = 0;
    virtual bool CheckTextSourceData(ReflectType type) const = 0;
    virtual bool CheckTextSourceData(ReflectType type, int64_t n) const = 0;
    virtual bool CheckBinarySourceData(ReflectType type) const = 0;
    virtual bool CheckDicFileFieldInfo(const std::string& str) const = 0;
};

// The stores of one set of configuration state. Every access to them happens under StoreLock(),
// one re-entrant process-wide lock, so lookups on worker threads and changes from the manager
// never meet unguarded. It is taken innermost and never held while calling out.
class ConfigData : public IConfigDataChecker {
public:
    ConfigData() = default;
    ConfigData(const ConfigData&) = delete;
    ConfigData& operator=(const ConfigData&) = delete;
    ~ConfigData() override;
    static std::recursive_mutex& StoreLock();

    void AddToConfigs(ReflectType type);
    void AddToTextSourceData(ReflectType type, int64_t n, FileLineInfo fi);
    void AddToTextSourceData(ReflectType type, std::shared_ptr<TextStore> fi);
    void AddToBinarySourceData(ReflectType type, std::shared_ptr<BinaryStore> bytesDic);
    // Keyed by the full type name: two row types with one short name keep separate headers.
    void AddToDicFileFieldInfo(ReflectType type, HeaderRows str);

    bool CheckClass(ReflectType type) const override;
    bool CheckTextSourceData(ReflectType type) const override;
    bool CheckTextSourceData(ReflectType type, int64_t n) const override;
    bool CheckBinarySourceData(ReflectType type) const override;
    bool CheckDicFileFieldInfo(const std::string& str) const override;
    virtual void ClearData();
    // Before cached rows are let go of (of one table, or all): the loops among them are opened,
    // so they are freed even though each refers to another.
    void ReleaseRows(ReflectType onlyType);

    // The stores; absent after ClearData. Take StoreLock() around any use.
    std::unique_ptr<OrderedMap<ReflectType, std::shared_ptr<ConfigRowMap>>> configs =
        std::make_unique<OrderedMap<ReflectType, std::shared_ptr<ConfigRowMap>>>();
    std::unique_ptr<OrderedMap<ReflectType, std::shared_ptr<TextStore>>> textSourceData =
        std::make_unique<OrderedMap<ReflectType, std::shared_ptr<TextStore>>>();
    std::unique_ptr<OrderedMap<ReflectType, std::shared_ptr<BinaryStore>>> binarySourceData =
        std::make_unique<OrderedMap<ReflectType, std::shared_ptr<BinaryStore>>>();
    std::unique_ptr<OrderedMap<std::string, HeaderRows>> dicFileFieldInfo =
        std::make_unique<OrderedMap<std::string, HeaderRows>>();
    OrderedMap<ReflectType, std::shared_ptr<ConfigAnalyzeInfo>> analyzerDic;

    // Lookups that answer null when the store is absent or has no entry.
    std::shared_ptr<ConfigRowMap> Configs(ReflectType type) const;
    std::shared_ptr<TextStore> TextSourceData(ReflectType type) const;
    std::shared_ptr<BinaryStore> BinarySourceData(ReflectType type) const;
    const HeaderRows* DicFileFieldInfo(ReflectType type) const;

    // Cached rows are read without the store lock from each thread's own copy of what it found
    // (ConfigParser), valid while this generation is the one it was filled under. Replacing,
    // removing or clearing cached rows starts a new generation, unique across all stores, so a
    // lookup that begins after the change sees it. Adding a row needs none: copies never hold a
    // row the store lacks. Call under StoreLock().
    void RowsChanged() { rowsGeneration.store(NextGeneration(), std::memory_order_release); }
    uint64_t RowsGeneration() const { return rowsGeneration.load(std::memory_order_acquire); }

private:
    static uint64_t NextGeneration() {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<uint64_t> rowsGeneration{NextGeneration()};
};

// The writers of a plan's fields (ConfigParser holds the cell grammar they follow).
std::vector<CellWriter> CellWritersOf(const std::vector<FieldAnalyzeInfo>& fields);

// Is `type` a row type: derived from Config (Config itself counts for CheckClass only).
bool IsRowType(ReflectType type);

class IConfigTXTImport {
public:
    virtual ~IConfigTXTImport() = default;
    virtual void Import(ReflectType type, const std::string& strInfo, ReflectType derivedType,
                        const ConfigDataCallBack& callBack) = 0;
    template <typename T>
    void Import(const std::string& strInfo, const ConfigDataCallBack& callBack);
    template <typename T1, typename T2>
    void Import(const std::string& strInfo, const ConfigDataCallBack& callBack);
    template <typename T>
    void Import(const std::vector<uint8_t>& strInfo, const ConfigDataCallBack& callBack);
};

class IConfigByteImport {
public:
    virtual ~IConfigByteImport() = default;
    virtual void ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack) = 0;
    virtual std::shared_ptr<BinaryStore> ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes,
                                                    ReflectType derivedType, const ConfigDataCallBack& callBack) = 0;
    template <typename T1, typename T2>
    std::shared_ptr<BinaryStore> ImportByte(const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack);
};

class IConfigParse {
public:
    virtual ~IConfigParse() = default;
    virtual std::vector<std::shared_ptr<Config>> Parse(ReflectType type) = 0;
    virtual std::shared_ptr<Config> Parse(ReflectType type, int64_t id) = 0;
    virtual std::shared_ptr<Config> Parse(ReflectType type, int64_t id, bool tryGet) = 0;
    virtual std::vector<int64_t> ParseAllId(ReflectType type) = 0;
    virtual std::vector<ReflectType> ParseAllConfigType() = 0;

    template <typename T>
    std::shared_ptr<T> Parse(int64_t id, bool tryGet) {
        return std::dynamic_pointer_cast<T>(Parse(&Platform::Reflect::TypeOf<T>(), id, tryGet));
    }
    template <typename T>
    std::shared_ptr<T> Parse(int64_t id) {
        return Parse<T>(id, false);
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> Parse() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& c : Parse(&Platform::Reflect::TypeOf<T>())) out.push_back(std::dynamic_pointer_cast<T>(c));
        return out;
    }
    template <typename T>
    std::vector<int64_t> ParseAllId() {
        return ParseAllId(&Platform::Reflect::TypeOf<T>());
    }
};

}  // namespace OrvaneEngineCore
