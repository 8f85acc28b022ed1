#include "OrvaneEngineCore/Config/ConfigParser.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "OrvaneEngineCore/Config/ConfigUtils.h"
#include "OrvaneEngineCore/Config/RepeatedLines.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;
using Platform::Reflect::Value;

EConfigFieldType KindOfType(const TypeRef* t) { return FieldAnalyzeInfo::_parseFieldType(t); }

std::recursive_mutex& ConfigParser::iLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {
std::shared_ptr<Config> AsConfig(const ObjectRef& o) { return o.Cast<Config>(); }

// Thrown through a row's build when it needs a row that is still waiting for its own values; the
// row is built again once that one is done. Not an std::exception, so no error handler takes it.
struct Deferred {};
}  // namespace

// ---- Resolution of rows and the rows they reference

// One lookup that misses the cache resolves the row and every uncached row it reaches. A row is
// registered (its object made) when first met, so a reference links to that object even before
// its cells are read, a loop included; rows are then built one after the other from a work list
// and cached together at the end, so no row is seen half built and no chain nests native calls.
// A row that fails makes the rows that took it build again (they now see it missing), so a
// reference is left empty only when the table cannot satisfy it.
struct ConfigParser::Resolution {
    enum class State { Queued, Waiting, Done, Failed };
    struct Entry {
        ReflectType type = nullptr;  // the table type it is cached under
        int64_t id = 0;
        ReflectType rowType = nullptr;
        ObjectRef obj;
        std::shared_ptr<Config> row;
        bool binary = false;
        FileLineInfo line;
        ConfigByteInfo record;
        State state = State::Queued;
        bool cache = true;
        int builds = 0;
        std::size_t waitingOn = kNone;
        std::vector<std::size_t> uses;       // entries its values point at
        std::vector<std::size_t> users;      // entries that pointed at it (some may no longer)
        std::vector<std::size_t> assetFrom;  // entries whose asset names it takes
        std::vector<std::size_t> copiers;    // entries that copied its values (inverted values)
        std::vector<std::size_t> waiters;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kScanned = 8;

    struct KeyHash {
        std::size_t operator()(const std::pair<ReflectType, int64_t>& k) const {
            return std::hash<const void*>()(k.first) ^ (std::hash<int64_t>()(k.second) * 0x9E3779B97F4A7C15ull);
        }
    };

    explicit Resolution(ConfigParser& parser) : parser(parser), outer(tActive) { tActive = this; }
    ~Resolution() { tActive = outer; }
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;

    // The resolution this parser runs on this thread, if any.
    static Resolution* Active(const ConfigParser* p) { return tActive && &tActive->parser == p ? tActive : nullptr; }

    // The choice of source of a row: its record or its line, copied; its object made. Logs and
    // gives kNone when the table has no such row.
    std::size_t Register(ReflectType type, int64_t id, bool cache) {
        auto plan = parser.GetConfigAnalyzeInfo(type);
        Entry e;
        e.type = type;
        e.id = id;
        e.cache = cache;
        if (plan->ImportType == EConfigImportType::Binary && !parser.ignoreByteData) {
            std::lock_guard g(ConfigData::StoreLock());
            auto store = parser.configData->BinarySourceData(type);
            const ConfigByteInfo* found = store ? store->Find(id) : nullptr;
            if (!found) {
                if (RepeatedLines::Allow(type, RepeatedLine::RecordMissing))
                    Log::Error("解析byte配置类型: ", type->name, " ID: ", id, " 发生错误.");
                return kNone;
            }
            e.binary = true;
            e.record = *found;
            e.rowType = found->DerivedType ? found->DerivedType : type;
        } else if (plan->ImportType != EConfigImportType::Text) {
            return kNone;
        } else {
            std::lock_guard g(ConfigData::StoreLock());
            auto store = parser.configData->TextSourceData(type);
            const FileLineInfo* found = store ? store->Find(id) : nullptr;
            if (!found) {
                if (RepeatedLines::Allow(type, RepeatedLine::NotImported))
                    Log::Error("Config not imported! Type: ", type->fullName, " ID: ", id, ".");
                return kNone;
            }
            e.line = *found;
            e.rowType = found->DerivedType ? found->DerivedType : type;
        }
        e.obj = e.rowType->Create();
        e.row = AsConfig(e.obj);
        if (!e.row) {
            if (!e.binary && RepeatedLines::Allow(type, RepeatedLine::RowFailed))
                Log::Error("解析配置类型: ", type->name, " ID: ", id, " 发生错误.");
            return kNone;
        }
        std::size_t at = entries.size();
        entries.push_back(std::move(e));
        // Most lookups resolve a row or two: those are found by a scan, larger sets by the index.
        if (entries.size() > kScanned) {
            if (index.empty())
                for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(std::make_pair(entries[i].type, entries[i].id), i);
            else
                index.emplace(std::make_pair(type, id), at);
        }
        queue.push_back(at);
        return at;
    }

    std::size_t Registered(ReflectType type, int64_t id) const {
        if (entries.size() <= kScanned) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].type == type && entries[i].id == id) return i;
            return kNone;
        }
        auto it = index.find({type, id});
        return it != index.end() ? it->second : kNone;
    }

    std::shared_ptr<Config> Reference(ReflectType type, int64_t id, std::set<std::string>* assets, bool complete) {
        if (auto row = parser.Cached(type, id)) {
            if (assets) assets->insert(row->Assets().begin(), row->Assets().end());
            return row;
        }
        std::size_t t = Registered(type, id);
        if (t == kNone) t = Register(type, id, true);
        if (t == kNone || entries[t].state == State::Failed) return nullptr;
        if (current == kNone) return entries[t].row;  // not from a row's cells: nothing to link
        if (complete && entries[t].state != State::Done) {
            if (Waits(t, current)) {
                Log::Error("Config Type ", type->fullName, " ID: ", id, " refers back to itself; the reference is left empty.");
                return nullptr;
            }
            entries[t].waiters.push_back(current);
            entries[current].waitingOn = t;
            throw Deferred{};
        }
        if (complete) entries[t].copiers.push_back(current);
        entries[current].uses.push_back(t);
        entries[t].users.push_back(current);
        if (assets) entries[current].assetFrom.push_back(t);
        return entries[t].row;
    }

    // Whether `from` is `to` or waits, through a chain of waiting rows, for `to`.
    bool Waits(std::size_t from, std::size_t to) const {
        for (std::size_t i = from, steps = 0; i != kNone && steps <= entries.size(); i = entries[i].waitingOn, ++steps) {
            if (i == to) return true;
            if (entries[i].state != State::Waiting) return false;
        }
        return false;
    }

    std::shared_ptr<Config> Run(std::size_t root) {
        while (queueHead < queue.size()) {
            std::size_t i = queue[queueHead++];
            if (entries[i].state == State::Queued) Build(i);
        }
        CompleteAssets();
        {
            std::lock_guard g(ConfigData::StoreLock());
            for (auto& e : entries)
                if (e.state == State::Done && e.cache)
                    if (auto rows = parser.configData->Configs(e.type)) {
                        // A row added by the manager meanwhile is replaced: copies of it go stale.
                        if (rows->Contains(e.id)) parser.configData->RowsChanged();
                        rows->Set(e.id, e.row);
                    }
        }
        return entries[root].state == State::Done ? entries[root].row : nullptr;
    }

    void Requeue(std::size_t i) {
        entries[i].state = State::Queued;
        entries[i].waitingOn = kNone;
        queue.push_back(i);
    }

    void Build(std::size_t i) {
        if (entries[i].builds++ > 0) {
            // Built before: back to a fresh row's values, keeping the object others point at.
            ConfigUtils::CopyFields(entries[i].rowType, entries[i].rowType->Create(), entries[i].obj);
            entries[i].row->Assets().clear();
            entries[i].uses.clear();
            entries[i].assetFrom.clear();
        }
        current = i;
        bool ok = false;
        try {
            ok = BuildRow(entries[i]);
        } catch (const Deferred&) {
            current = kNone;
            entries[i].state = State::Waiting;
            return;
        } catch (...) {
            current = kNone;
            throw;
        }
        current = kNone;
        entries[i].state = ok ? State::Done : State::Failed;
        auto waiters = std::move(entries[i].waiters);
        entries[i].waiters.clear();
        for (std::size_t w : waiters)
            if (entries[w].state == State::Waiting && entries[w].waitingOn == i) Requeue(w);
        // Built again: copies made from its earlier values are made again too.
        if (entries[i].builds > 1) {
            auto copiers = std::move(entries[i].copiers);
            entries[i].copiers.clear();
            for (std::size_t c : copiers)
                if (entries[c].state == State::Done) Requeue(c);
        }
        if (ok) return;
        for (std::size_t u : entries[i].users) {
            auto& uses = entries[u].uses;
            if (entries[u].state == State::Done && std::find(uses.begin(), uses.end(), i) != uses.end()) Requeue(u);
        }
    }

    // A copy of the type's header rows taken under the store lock; empty when there are none.
    HeaderRows HeaderOf(ReflectType rowType) const {
        std::lock_guard g(ConfigData::StoreLock());
        const HeaderRows* h = parser.configData->DicFileFieldInfo(rowType);
        return h ? *h : HeaderRows();
    }

    bool BuildRow(Entry& e) {
        ReflectType rowType = e.type;
        if (e.binary) {
            auto plan = parser.RowPlan(e.type, e.record.DerivedType, rowType);
            return parser.ParseByte(e.type, e.id, e.record, *plan, e.obj);
        }
        auto plan = parser.RowPlan(e.type, e.line.DerivedType, rowType);
        if (!plan->AnalyzeOlder) {
            HeaderRows head = HeaderOf(rowType);
            if (head.empty()) {
                Log::Error("type.name:", e.type->name, " cs filed not equl txt header");
                return false;
            }
            plan->InitTextAnalyzer(head[0], head[2]);
        }
        if (parser.FillConfigSource(*plan, e.line.LineData(), rowType, e.obj)) return true;
        if (RepeatedLines::Allow(e.type, RepeatedLine::RowFailed))
            Log::Error("解析配置类型: ", e.type->name, " ID: ", e.id, " 发生错误.");
        return false;
    }

    // Each built row takes the asset names of the rows it referenced, all the way down and
    // around loops: changes travel from a row to the rows that took its names until none grows.
    void CompleteAssets() {
        bool any = false;
        for (const auto& e : entries) any = any || (e.state == State::Done && !e.assetFrom.empty());
        if (!any) return;
        std::vector<std::vector<std::size_t>> takers(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].state == State::Done)
                for (std::size_t from : entries[i].assetFrom) takers[from].push_back(i);
        std::deque<std::size_t> work;
        std::vector<char> waiting(entries.size(), 0);
        for (std::size_t i = entries.size(); i-- > 0;)
            if (entries[i].state == State::Done) {
                work.push_back(i);
                waiting[i] = 1;
            }
        while (!work.empty()) {
            std::size_t from = work.front();
            work.pop_front();
            waiting[from] = 0;
            const auto& names = entries[from].row->Assets();
            for (std::size_t taker : takers[from]) {
                auto& into = entries[taker].row->Assets();
                std::size_t before = into.size();
                into.insert(names.begin(), names.end());
                if (into.size() != before && !waiting[taker]) {
                    work.push_back(taker);
                    waiting[taker] = 1;
                }
            }
        }
    }

    // The row being built, when its object is `obj`.
    const Entry* Building(const ObjectRef& obj) const {
        return current != kNone && entries[current].obj.SameObject(obj) ? &entries[current] : nullptr;
    }

    ConfigParser& parser;
    Resolution* outer;
    std::deque<Entry> entries;  // stable while rows are added during a build
    std::unordered_map<std::pair<ReflectType, int64_t>, std::size_t, KeyHash> index;
    std::vector<std::size_t> queue;  // first in, first out from queueHead
    std::size_t queueHead = 0;
    std::size_t current = kNone;
    static thread_local Resolution* tActive;
};

thread_local ConfigParser::Resolution* ConfigParser::Resolution::tActive = nullptr;

// ---- Lookup

namespace {
// Rows of one type by id, open addressing with the row's address beside its key, so probing reads
// small slots; the counted pointers that own the rows lie apart, at the same index. Ids of a table
// are mostly dense runs: the home slot keeps neighbouring ids neighbours, with the high bits
// folded in so ids that differ only there spread out.
class RowSlots {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t Find(int64_t id) const {
        if (slots_.empty()) return kNone;
        for (std::size_t i = Home(id);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.row) return kNone;
            if (s.id == id) return i;
        }
    }
    const std::shared_ptr<Config>& Owner(std::size_t at) const { return owners_[at]; }
    // `row` is not null.
    void Set(int64_t id, std::shared_ptr<Config> row) {
        if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
        for (std::size_t i = Home(id);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.row) ++used_;
            else if (s.id != id) continue;
            s.id = id;
            s.row = row.get();
            owners_[i] = std::move(row);
            return;
        }
    }

private:
    struct Slot {
        int64_t id = 0;
        Config* row = nullptr;  // null: free
    };
    std::size_t Home(int64_t id) const {
        auto u = static_cast<uint64_t>(id);
        return static_cast<std::size_t>(u ^ (u >> 17) ^ (u >> 35)) & mask_;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        std::vector<std::shared_ptr<Config>> owners = std::move(owners_);
        const std::size_t size = std::max<std::size_t>(64, old.size() * 2);
        slots_.assign(size, Slot{});
        owners_.assign(size, nullptr);
        mask_ = size - 1;
        used_ = 0;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (old[i].row) Set(old[i].id, std::move(owners[i]));
    }
    std::vector<Slot> slots_;
    std::vector<std::shared_ptr<Config>> owners_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

// This thread's copy of the cached rows it has found in one store, under one generation of it.
// A hit costs no lock; the rows it holds stay alive until the copy is dropped at the next lookup
// after a change (or at the thread's end).
struct ThreadRows {
    const ConfigData* store = nullptr;
    uint64_t generation = 0;
    std::vector<std::pair<ReflectType, std::unique_ptr<RowSlots>>> types;
    // The rows of the type found last, read first: lookups come in runs of one type.
    ReflectType lastType = nullptr;
    RowSlots* lastRows = nullptr;

    ~ThreadRows();
    RowSlots* Of(ReflectType type) {
        if (type == lastType) return lastRows;
        for (auto& [t, rows] : types)
            if (t == type) {
                lastType = type;
                lastRows = rows.get();
                return lastRows;
            }
        return nullptr;
    }
    // The row when this copy is current for `in` and holds it; else null.
    const std::shared_ptr<Config>* Hit(const ConfigData* in, ReflectType type, int64_t id) {
        if (store != in || generation != in->RowsGeneration()) return nullptr;
        RowSlots* rows = Of(type);
        if (!rows) return nullptr;
        std::size_t at = rows->Find(id);
        return at == RowSlots::kNone ? nullptr : &rows->Owner(at);
    }
    void Keep(ReflectType type, int64_t id, std::shared_ptr<Config> row) {
        RowSlots* rows = Of(type);
        if (!rows) {
            types.emplace_back(type, std::make_unique<RowSlots>());
            rows = types.back().second.get();
            lastType = type;
            lastRows = rows;
        }
        rows->Set(id, std::move(row));
    }
    void Reset(const ConfigData* to, uint64_t now) {
        // Moved out first: freeing rows runs their destructors, which may look rows up.
        auto old = std::move(types);
        types.clear();
        lastType = nullptr;
        lastRows = nullptr;
        store = to;
        generation = now;
    }
};

// The hit path reaches this thread's copy through a plain pointer in the static thread block,
// with no call to find it; it is set on the first miss and cleared with the copy at the thread's
// end (a lookup after that keeps no copy).
thread_local ThreadRows* tMine __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool tGone __attribute__((tls_model("initial-exec"))) = false;
thread_local ThreadRows tRows;

ThreadRows::~ThreadRows() {
    tMine = nullptr;
    tGone = true;
}
}  // namespace

std::shared_ptr<Config> ConfigParser::Cached(ReflectType type, int64_t id) {
    ThreadRows* mine = tMine;
    if (mine)
        if (const auto* row = mine->Hit(configData, type, id)) return *row;
    std::shared_ptr<Config> found;
    uint64_t generation = 0;
    {
        std::lock_guard g(ConfigData::StoreLock());
        if (!configData->configs) return nullptr;
        auto rows = configData->configs->Find(type);
        auto row = rows ? (*rows)->Find(id) : nullptr;
        if (!row) return nullptr;
        found = *row;
        // Read with the row: a change after this one makes the copy stale at once.
        generation = configData->RowsGeneration();
    }
    if (tGone) return found;
    if (!mine) tMine = mine = &tRows;
    if (mine->store != configData || mine->generation != generation) mine->Reset(configData, generation);
    mine->Keep(type, id, found);
    return found;
}

std::shared_ptr<Config> ConfigParser::Parse(ReflectType type, int64_t id, bool) {
    // A row this thread found before needs no lock and no further call.
    if (ThreadRows* mine = tMine)
        if (const auto* row = mine->Hit(configData, type, id)) return *row;
    return Missed(type, id);
}

std::shared_ptr<Config> ConfigParser::Missed(ReflectType type, int64_t id) {
    // A cached row needs only the store lock; a miss resolves under the parser lock and looks
    // again, since another thread may have resolved the row meanwhile.
    if (auto row = Cached(type, id)) return row;
    std::lock_guard parserLock(iLock());
    if (auto row = Cached(type, id)) return row;
    if (auto* active = Resolution::Active(this)) return active->Reference(type, id, nullptr, false);
    Resolution resolution(*this);
    std::size_t root = resolution.Register(type, id, true);
    return root == Resolution::kNone ? nullptr : resolution.Run(root);
}

std::shared_ptr<Config> ConfigParser::Reference(ReflectType type, int64_t id, std::set<std::string>* assets, bool complete) {
    std::lock_guard parserLock(iLock());
    if (auto* active = Resolution::Active(this)) return active->Reference(type, id, assets, complete);
    // Cells read outside a resolution (the manager's refresh) look rows up whole.
    auto row = Parse(type, id, false);
    if (row && assets) assets->insert(row->Assets().begin(), row->Assets().end());
    return row;
}

std::shared_ptr<Config> ConfigParser::LanguageRowZero(const ObjectRef& building) {
    ReflectType lan = &TypeOf<ConfigLanVar>();
    std::lock_guard parserLock(iLock());
    auto* active = Resolution::Active(this);
    const auto* entry = active ? active->Building(building) : nullptr;
    bool isRowZero = entry ? entry->type == lan && entry->id == 0 : building.type == lan && AsConfig(building)->id == 0;
    return isRowZero ? nullptr : Reference(lan, 0, nullptr, false);
}

std::shared_ptr<ConfigAnalyzeInfo> ConfigParser::GetConfigAnalyzeInfo(ReflectType t) {
    std::lock_guard g(ConfigData::StoreLock());
    auto importType = [&] {
        if (!configData->CheckBinarySourceData(t)) return EConfigImportType::Binary;
        if (!configData->CheckTextSourceData(t)) return EConfigImportType::Text;
        return EConfigImportType::None;
    };
    if (auto p = configData->analyzerDic.Find(t)) {
        // A plan made before its table arrived learns the table's form once it is there.
        if ((*p)->ImportType == EConfigImportType::None) (*p)->ImportType = importType();
        return *p;
    }
    auto plan = std::make_shared<ConfigAnalyzeInfo>(t);
    plan->ImportType = importType();
    configData->analyzerDic.Set(t, plan);
    return plan;
}

std::shared_ptr<ConfigAnalyzeInfo> ConfigParser::RowPlan(ReflectType type, ReflectType derivedType, ReflectType& rowType) {
    auto plan = GetConfigAnalyzeInfo(type);
    rowType = derivedType ? derivedType : type;
    if (!derivedType) return plan;
    auto derived = GetConfigAnalyzeInfo(derivedType);
    derived->ImportType = plan->ImportType;
    return derived;
}

std::shared_ptr<Config> ConfigParser::Parse(ReflectType type, int64_t id) {
    // Built afresh, not cached itself; the rows it references are looked up as usual.
    std::lock_guard parserLock(iLock());
    Resolution resolution(*this);
    std::size_t root = resolution.Register(type, id, false);
    return root == Resolution::kNone ? nullptr : resolution.Run(root);
}

std::vector<std::shared_ptr<Config>> ConfigParser::Parse(ReflectType type) {
    RepeatedLines scope(type);
    std::vector<std::shared_ptr<Config>> out;
    for (int64_t id : ParseAllId(type)) out.push_back(Parse(type, id, false));
    return out;
}

std::vector<int64_t> ConfigParser::ParseAllId(ReflectType type) {
    std::lock_guard g(ConfigData::StoreLock());
    std::vector<int64_t> ids;
    if (auto b = configData->BinarySourceData(type)) {
        for (auto& [id, _] : *b) ids.push_back(id);
    } else if (auto t = configData->TextSourceData(type)) {
        for (auto& [id, _] : *t) ids.push_back(id);
    }
    return ids;
}

std::vector<ReflectType> ConfigParser::ParseAllConfigType() {
    std::lock_guard g(ConfigData::StoreLock());
    std::vector<ReflectType> out;
    if (configData->binarySourceData && !configData->binarySourceData->empty()) {
        for (auto& [t, _] : *configData->binarySourceData) out.push_back(t);
    } else if (configData->textSourceData) {
        for (auto& [t, _] : *configData->textSourceData) out.push_back(t);
    }
    return out;
}

// ---- Rows from cells

std::shared_ptr<Config> ConfigParser::ParseConfigSource(ConfigAnalyzeInfo& info, const std::vector<std::string_view>& data,
                                                        ReflectType type) {
    ObjectRef obj = type->Create();
    auto row = AsConfig(obj);
    if (!row || !FillConfigSource(info, data, type, obj)) return nullptr;
    return row;
}

bool ConfigParser::FillConfigSource(ConfigAnalyzeInfo& info, const std::vector<std::string_view>& data, ReflectType type,
                                    const ObjectRef& obj) {
    auto row = AsConfig(obj);
    if (!row) return false;
    // Repeated failures are counted per table, which for a derived row is its base's.
    ReflectType table = type;
    if (auto* active = Resolution::Active(this))
        if (auto* entry = active->Building(obj)) table = entry->type;
    auto cellFailed = [&](const FieldAnalyzeInfo& p, std::string_view cell) {
        if (RepeatedLines::Allow(table, RepeatedLine::CellFailed))
            Log::Error("Config Type ", type->fullName, " ParseError: field: '", p.OriginalFieldInfo->name, "' value: ", cell);
        return false;
    };
    const auto& order = *info.AnalyzeOlder;
    std::size_t cells = std::min(data.size(), order.size());  // cells beyond the header have no column
    const Platform::Reflect::TypeInfo* selfOwner = nullptr;
    void* self = nullptr;
    for (std::size_t i = 0; i < cells; ++i) {
        const FieldAnalyzeInfo& p = info.FieldInfo[static_cast<std::size_t>(order[i])];
        std::string_view cell = data[i];
        std::string_view s = Platform::Strings::TrimEnd(cell);
        Value value;
        if (s.empty()) {
            Value current = p.OriginalFieldInfo->Get(obj);
            bool holds = !current.IsNull() &&
                         !(current.tag() == Value::Tag::Sequence && current.AsSequence().empty());
            if (p.ArrayDimension == 0 || holds) {
                if (p.OriginalType->kind == Kind::Object && p.OriginalType->ObjectType() == &TypeOf<ConfigLanVar>()) {
                    auto zero = LanguageRowZero(obj);
                    if (zero) value = Value::Object(Platform::Reflect::MakeRef(zero));
                }
                if (value.IsNull()) continue;
            } else {
                value = Value::Seq({});
            }
        } else {
            std::set<std::string>* assets =
                p.IsAsset || p.Type == EConfigFieldType::Config ? &row->Assets() : nullptr;
            const std::size_t k = static_cast<std::size_t>(order[i]);
            if (CellWriter w = k < info.Writers.size() ? info.Writers[k] : nullptr) {
                // The object viewed as the field's owner, kept while fields share one.
                if (p.OriginalFieldInfo->owner != selfOwner) {
                    selfOwner = p.OriginalFieldInfo->owner;
                    self = obj.As(*selfOwner);
                }
                if (!self) return cellFailed(p, cell);
                std::string_view separator = p.SplitCharOverride ? std::string_view(*p.SplitCharOverride)
                                                                 : std::string_view(DefaultSplitChar[0]);
                if (!w(p.OriginalFieldInfo->address(self), p.ArrayDimension == 0 ? cell : s, separator,
                       assets))
                    return cellFailed(p, cell);
                continue;
            }
            if (p.ArrayDimension == 0) {
                value = ParseBaseValueType(cell, p.ElementType, p.Type, assets);
            } else {
                std::vector<std::string> own;
                if (p.SplitCharOverride) {
                    own = DefaultSplitChar;
                    own[0] = *p.SplitCharOverride;
                }
                value = ParseArrayTypeText(p.OriginalType, p.Type, p.ArrayDimension, s,
                                           p.SplitCharOverride ? own : DefaultSplitChar, assets);
            }
            if (p.Type != EConfigFieldType::Config && value.IsNull()) return cellFailed(p, cell);
        }
        if (!p.OriginalFieldInfo->Set(obj, value)) return cellFailed(p, cell);
    }
    return true;
}

Value ConfigParser::ParseBaseValueTypeWithNull(const TypeRef* t, EConfigFieldType type) {
    switch (type) {
        case EConfigFieldType::Config: return {};
        case EConfigFieldType::String: return Value::String({});
        case EConfigFieldType::Boolean: return Value::Bool(false);
        case EConfigFieldType::Double:
        case EConfigFieldType::Single: return Value::Double(0);
        case EConfigFieldType::UInt64: return Value::UInt(0);
        case EConfigFieldType::IVaringVar: {
            ReflectType o = t->ObjectType();
            return o ? Value::Object(o->Create()) : Value();
        }
        case EConfigFieldType::Unsupported:
        case EConfigFieldType::NoReadonly: return {};
        default: return Value::Int(0);
    }
}

namespace {
template <typename T>
Value IntegerValue(std::string_view text) {
    auto v = Platform::Strings::ParseInteger<T>(text);
    if (!v) return {};
    if constexpr (std::is_same_v<T, uint64_t>) return Value::UInt(*v);
    else return Value::Int(static_cast<int64_t>(*v));
}

// Most number cells are a few digits, perhaps after "-": read at once, as ParseInteger would (at
// most nine digits fit every width used here). False for anything else.
template <typename T>
bool PlainDigits(std::string_view cell, T& out) {
    std::size_t i = 0;
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        negative = !cell.empty() && cell[0] == '-';
        i = negative ? 1 : 0;
    }
    if (cell.size() == i || cell.size() - i > 9) return false;
    int64_t v = 0;
    for (; i < cell.size(); ++i) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(cell[i])) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    out = static_cast<T>(negative ? -v : v);
    return true;
}

// "_" reads as "-"; most cells have none, so they are read where they lie.
template <typename T>
std::optional<T> IntegerCell(std::string_view cell) {
    if (T v{}; PlainDigits(cell, v)) return v;
    if (cell.find('_') == std::string_view::npos) return Platform::Strings::ParseInteger<T>(cell);
    std::string replaced(cell);
    ConfigText::ReplaceAll(replaced, "_", "-");
    return Platform::Strings::ParseInteger<T>(replaced);
}

std::optional<double> DoubleOf(std::string_view data) {
    // A cell without "_" or "E" needs neither rewrite below.
    bool plain = true;
    for (char c : data) plain = plain && c != '_' && c != 'E';
    if (plain) return Platform::Strings::ParseDouble(data);
    std::string text(data);
    ConfigText::ReplaceAll(text, "_", "-");
    // "E" takes a "+" only before a digit, so "1E-05" (the text form of small numbers) reads.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == 'E' && text[i + 1] >= '0' && text[i + 1] <= '9') text.insert(i + 1, 1, '+');
    return Platform::Strings::ParseDouble(text);
}

// "_" reads as "-" (except in bytes); most cells have none, so they are read where they lie.
Value IntegerOf(std::string_view cell, EConfigFieldType type) {
    std::string replaced;
    std::string_view text = cell;
    if (type != EConfigFieldType::Byte && type != EConfigFieldType::SByte && cell.find('_') != std::string_view::npos) {
        replaced = cell;
        ConfigText::ReplaceAll(replaced, "_", "-");
        text = replaced;
    }
    switch (type) {
        case EConfigFieldType::Int32: return IntegerValue<int32_t>(text);
        case EConfigFieldType::UInt32: return IntegerValue<uint32_t>(text);
        case EConfigFieldType::Int64: return IntegerValue<int64_t>(text);
        case EConfigFieldType::UInt64: return IntegerValue<uint64_t>(text);
        case EConfigFieldType::Byte: return IntegerValue<uint8_t>(text);
        case EConfigFieldType::SByte: return IntegerValue<int8_t>(text);
        case EConfigFieldType::Int16: return IntegerValue<int16_t>(text);
        case EConfigFieldType::UInt16: return IntegerValue<uint16_t>(text);
        default: return {};
    }
}

// The writers follow the Value route exactly: a scalar that does not read fails its cell; an
// array part that is empty or does not read is 0.
template <typename T>
bool WriteInteger(void* field, std::string_view cell, std::string_view, std::set<std::string>*) {
    auto v = IntegerCell<T>(cell);
    if (!v) return false;
    *static_cast<T*>(field) = *v;
    return true;
}
template <typename T>
bool WriteReal(void* field, std::string_view cell, std::string_view, std::set<std::string>*) {
    auto v = DoubleOf(cell);
    if (!v) return false;
    *static_cast<T*>(field) = static_cast<T>(*v);
    return true;
}
template <typename S>
bool WriteText(void* field, std::string_view cell, std::string_view, std::set<std::string>* assets) {
    if (assets) assets->emplace(cell);
    *static_cast<S*>(field) = std::string(cell);
    return true;
}
template <typename T>
bool WriteIntegers(void* field, std::string_view cell, std::string_view separator, std::set<std::string>*) {
    std::vector<T> out;
    out.reserve(ConfigText::CountParts(cell, separator));
    ConfigText::ForEachPart(cell, separator, [&](std::string_view part) { out.push_back(IntegerCell<T>(part).value_or(T{})); });
    *static_cast<std::vector<T>*>(field) = std::move(out);
    return true;
}
}  // namespace

std::vector<CellWriter> CellWritersOf(const std::vector<FieldAnalyzeInfo>& fields) {
    struct Known {
        EConfigFieldType kind;
        int dimension;
        std::type_index cpp;
        CellWriter writer;
    };
    static const Known known[] = {
        {EConfigFieldType::Int32, 0, typeid(int32_t), &WriteInteger<int32_t>},
        {EConfigFieldType::Int64, 0, typeid(int64_t), &WriteInteger<int64_t>},
        {EConfigFieldType::UInt32, 0, typeid(uint32_t), &WriteInteger<uint32_t>},
        {EConfigFieldType::UInt64, 0, typeid(uint64_t), &WriteInteger<uint64_t>},
        {EConfigFieldType::Double, 0, typeid(double), &WriteReal<double>},
        {EConfigFieldType::Single, 0, typeid(float), &WriteReal<float>},
        {EConfigFieldType::String, 0, typeid(std::string), &WriteText<std::string>},
        {EConfigFieldType::String, 0, typeid(std::optional<std::string>), &WriteText<std::optional<std::string>>},
        {EConfigFieldType::Int32, 1, typeid(std::vector<int32_t>), &WriteIntegers<int32_t>},
        {EConfigFieldType::Int64, 1, typeid(std::vector<int64_t>), &WriteIntegers<int64_t>},
    };
    std::vector<CellWriter> out;
    out.reserve(fields.size());
    for (const FieldAnalyzeInfo& p : fields) {
        CellWriter w = nullptr;
        if (p.OriginalFieldInfo->address && !p.IsReadonlyArray)
            for (const Known& k : known)
                if (k.kind == p.Type && k.dimension == p.ArrayDimension && k.cpp == p.OriginalType->cpp) w = k.writer;
        out.push_back(w);
    }
    return out;
}

Value ConfigParser::ParseBaseValueType(std::string_view data, const TypeRef* t, EConfigFieldType type,
                                       std::set<std::string>* assets) {
    if (data.empty()) return ParseBaseValueTypeWithNull(t, type);
    switch (type) {
        case EConfigFieldType::String:
            if (assets) assets->emplace(data);
            return Value::String(std::string(data));
        case EConfigFieldType::Int32:
        case EConfigFieldType::UInt32:
        case EConfigFieldType::Int64:
        case EConfigFieldType::UInt64:
        case EConfigFieldType::Byte:
        case EConfigFieldType::SByte:
        case EConfigFieldType::Int16:
        case EConfigFieldType::UInt16: return IntegerOf(data, type);
        case EConfigFieldType::Double:
        case EConfigFieldType::Single: {
            auto v = DoubleOf(data);
            if (!v) return {};
            return Value::Double(type == EConfigFieldType::Single ? static_cast<double>(static_cast<float>(*v)) : *v);
        }
        case EConfigFieldType::Char: {
            auto units = Platform::Utf8ToUtf16(data);
            if (units.size() != 1) return {};
            return Value::Int(units[0]);
        }
        case EConfigFieldType::Boolean: {
            return Value::Bool(Platform::Strings::EqualsNoCase(data, "true") || data == "1");
        }
        case EConfigFieldType::Enum: {
            if (!t->enumInfo) return {};
            auto v = t->enumInfo->Parse(data);
            return v ? Value::Int(*v) : Value();
        }
        case EConfigFieldType::Config:
        case EConfigFieldType::IVaringVar: return ParseConfigType(data, t, type, assets);
        default: return {};
    }
}

Value ConfigParser::ParseConfigType(std::string_view data, const TypeRef* t, EConfigFieldType type,
                                    std::set<std::string>* assets) {
    ReflectType rowType = t->ObjectType();
    if (!rowType) return {};
    if (type == EConfigFieldType::IVaringVar && (data.empty() || data[0] != '@')) {
        const TypeRef* v = ConfigUtils::VaryingValueType(rowType);
        if (!v) return {};
        return ConfigUtils::MakeVaryingConstant(rowType, ParseBaseValueType(data, v, KindOfType(v), nullptr));
    }
    std::string text(data);
    ConfigText::ReplaceAll(text, "_", "-");
    std::string idText = text;
    bool invert = false;
    if (text.rfind("@level:", 0) == 0) {
        idText = text.substr(7);
    } else if (text.rfind("@-level:", 0) == 0) {
        idText = text.substr(8);
        invert = true;
    }
    auto id = Platform::Strings::ParseInt64(idText);
    if (!id) {
        if (RepeatedLines::Allow(rowType, RepeatedLine::BadReference))
            Log::Error("引用的自定义类型", rowType->name, "的数据（", text, "）格式有误，返回空值");
        return {};
    }
    // An inverted value copies the row's values, so it needs the row complete.
    auto found = Reference(rowType, *id, assets, invert);
    Value value = found ? Value::Object(Platform::Reflect::MakeRef(found)) : Value();
    if (invert && found) value = ConfigUtils::MakeInvertedVarying(rowType, found);
    if (!value.IsNull() || found || !IsConvertMode) return value;

    // Convert mode: a placeholder row that carries only the id.
    ReflectType make = rowType;
    if (rowType->isAbstract) {
        make = nullptr;
        for (ReflectType c : ParseAllConfigType())
            if (c->DerivesFrom(*rowType)) {
                make = c;
                break;
            }
        if (!make) return {};
    }
    ObjectRef placeholder = make->Create();
    auto cfg = AsConfig(placeholder);
    if (!cfg) {
        std::string why = "no parameterless constructor";
        Log::Error("This Config cannot:", make->name, "_____", why);
        throw InvalidOperationException(why);
    }
    cfg->id = *id;
    return Value::Object(placeholder);
}

Value ConfigParser::ParseArrayTypeText(const TypeRef* t, EConfigFieldType elementType, int dimension,
                                       std::string_view data, const std::vector<std::string>& splitChar,
                                       std::set<std::string>* assets) {
    if (dimension < 1 || static_cast<std::size_t>(dimension) > splitChar.size() || !t->element) return {};
    // The parts at the separator, empty ones kept, read where they lie.
    std::string_view sep = splitChar[static_cast<std::size_t>(dimension - 1)];
    const TypeRef* e = t->element;
    Value::Sequence out;
    out.reserve(ConfigText::CountParts(data, sep));
    ConfigText::ForEachPart(data, sep, [&](std::string_view part) {
        if (dimension >= 2) out.push_back(ParseArrayTypeText(e, elementType, dimension - 1, part, splitChar, assets));
        else out.push_back(ParseBaseValueType(part, e, elementType, assets));
    });
    return Value::Seq(std::move(out));
}

}  // namespace OrvaneEngineCore
