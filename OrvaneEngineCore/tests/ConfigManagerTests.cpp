// The manager: cache, queries, refresh in place, clearing, status, priority walk, locks.
#include <atomic>
#include <set>
#include <thread>

#include "ConfigTestsSupport.h"

namespace ManagerTypes {
using namespace OrvaneEngineCore;
// A row that refers to rows of its own table.
class Chain : public Config {
public:
    std::shared_ptr<Chain> next;
    int32_t value = 0;
    std::optional<std::string> icon;
    std::shared_ptr<IVaryingNumber> power;
};
// A varying value whose inverted form copies another of its kind (so it needs that one whole).
class Mirror : public VaryingVar<double, VaryingExtension> {
public:
    Mirror() = default;
    Mirror(const Mirror& src, bool invert) : VaryingVar(src, invert), other(src.other), v(src.v) {}
    std::shared_ptr<Mirror> other;
    double v = 0;
    double GetValueImpl(const VaryingExtension*) const override { return isInvert ? -v : v; }
};
ORVANE_REFLECT_DECLARE(Chain);
ORVANE_REFLECT_DECLARE(Mirror);
ORVANE_REFLECT(Chain) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    b.Field(ORVANE_F(next), ReadOnly);
    b.Field(ORVANE_F(value), ReadOnly);
    b.Field(ORVANE_F(icon), ReadOnly).Attr<ConfigAssetAttribute>();
    b.Field(ORVANE_F(power), ReadOnly);
}
ORVANE_REFLECT(Mirror) {
    using namespace Platform::Reflect;
    b.template Base<VaryingVar<double, VaryingExtension>>();
    b.Field(ORVANE_F(other), ReadOnly);
    b.Field(ORVANE_F(v), ReadOnly);
    b.template Constructor<std::shared_ptr<Mirror>, bool>(
        [](const std::shared_ptr<Mirror>& src, bool invert) { return src ? std::make_shared<Mirror>(*src, invert) : nullptr; });
}
}  // namespace ManagerTypes

using namespace OrvaneEngineCore;
using namespace SampleGame;
using ConfigTests::ConfigFixture;
using ConfigTests::Sample;
using ConfigTests::Table;
using ManagerTypes::Chain;
using ManagerTypes::Mirror;
using Platform::Reflect::TypeOf;

namespace {
const std::vector<std::string> kChainTypes{"long", "Chain", "int"};
const std::vector<std::string> kChainNames{"id", "next", "value"};
std::string Chains(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> all{kChainTypes, {"", "", ""}, kChainNames};
    all.insert(all.end(), rows.begin(), rows.end());
    return Table(all);
}
}  // namespace

TEST_F(ConfigFixture, CacheIdentityAndFailures) {
    ImportSamples();
    auto a = mgr->Get<SampleItem>(1001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mgr->Get<SampleItem>(1001, true), a);
    EXPECT_EQ(mgr->Get(&TypeOf<SampleItem>(), 1001, false), a);
    // Rows of a derived table live under their base type.
    log->Clear();
    EXPECT_EQ(mgr->Get<SampleWeapon>(2001), nullptr);
    EXPECT_TRUE(log->Lines().empty());
    EXPECT_EQ(mgr->Get<SampleItem>(2001)->name, "Axe");

    // A missing id logs each time, whatever tryGet says.
    EXPECT_EQ(mgr->Get<SampleItem>(5, true), nullptr);
    EXPECT_EQ(mgr->Get<SampleItem>(5, false), nullptr);
    EXPECT_EQ(log->Count("Error:Config not imported! Type: SampleGame.SampleItem ID: 5."), 2);

    // A row that fails is not cached: it is parsed, and logged, again on every lookup.
    mgr->Import<Chain>(Chains({{"1", "", "x"}}));
    log->Clear();
    EXPECT_EQ(mgr->Get<Chain>(1), nullptr);
    EXPECT_EQ(mgr->Get<Chain>(1), nullptr);
    EXPECT_EQ(log->Count("Error:解析配置类型: Chain ID: 1 发生错误."), 2);

    // A removed cache entry is parsed anew.
    EXPECT_TRUE(mgr->removeConfigFromDic<SampleItem>(1001));
    EXPECT_FALSE(mgr->removeConfigFromDic<SampleItem>(1001));
    auto again = mgr->Get<SampleItem>(1001);
    EXPECT_NE(again, a);
    EXPECT_EQ(again->name, "Sword");
}

TEST_F(ConfigFixture, Queries) {
    EXPECT_FALSE(mgr->GetAllConfigType().has_value());
    EXPECT_EQ(mgr->GetConfigDict<SampleItem>(), nullptr);
    ImportSamples();
    EXPECT_EQ(mgr->GetCount<SampleItem>(), 5);  // lines, parsed or not
    EXPECT_EQ(mgr->GetAllId<SampleItem>(), (std::vector<int64_t>{1001, 1002, 1004, 2001, 2002}));
    EXPECT_TRUE(mgr->Contains<SampleItem>(2002));
    EXPECT_FALSE(mgr->Contains<SampleItem>(1003));
    EXPECT_TRUE(mgr->IsExistDic<SampleSkill>());
    EXPECT_FALSE(mgr->IsExistDic<Chain>());
    auto types = mgr->GetAllConfigType();
    ASSERT_TRUE(types.has_value());
    EXPECT_EQ(types->size(), 4u);

    auto dict = mgr->GetConfigDict<SampleItem>();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->size(), 5u);
    auto byName = mgr->GetConfigDict("SampleGame.SampleItem");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(*byName->Find(1001), *dict->Find(1001));
    EXPECT_EQ(mgr->GetConfigDict("SampleGame.Nope"), nullptr);
    EXPECT_EQ(mgr->GetConfigDict("Platform.Reflect.TypeInfo"), nullptr);
    auto str = mgr->GetConfigDictForStr<SampleSkill>();
    ASSERT_NE(str->Find("2"), nullptr);
    auto configs = mgr->GetConfigs(&TypeOf<SampleSkill>());
    ASSERT_NE(configs, nullptr);
    EXPECT_EQ(configs->size(), 2u);

    mgr->Import<Chain>(Chains({}));
    EXPECT_TRUE(mgr->IsExistDic<Chain>());
    EXPECT_EQ(mgr->GetConfigDict<Chain>()->size(), 0u);
    EXPECT_EQ(mgr->GetConfigs(&TypeOf<Chain>()), nullptr);
    EXPECT_TRUE(log->Has("Error:Chain parse Error! Because "));

    // A row added by hand is found by its own type and id, without a line.
    auto extra = std::make_shared<Chain>();
    extra->id = 77;
    mgr->addConfigToDic(extra);
    EXPECT_EQ(mgr->Get<Chain>(77), extra);
    EXPECT_TRUE(mgr->GetAllId<Chain>().empty());
    mgr->addConfigToDic(std::make_shared<Chain>(*extra));
    EXPECT_TRUE(log->Has("Error:类名为Chain的配置表中已存在对应的实例！"));
    EXPECT_EQ(mgr->Get<Chain>(77), extra);
}

TEST_F(ConfigFixture, RefreshWritesIntoCachedRows) {
    ImportSamples();
    auto sword = mgr->Get<SampleItem>(1001);
    auto shield = mgr->Get<SampleItem>(1002);
    auto axe = mgr->Get<SampleItem>(2001);
    std::string text = Sample("SampleItem.txt");
    auto pos = text.find("Sword");
    text.replace(pos, 5, "Blade");
    text.erase(text.find("1002\t"), text.find("\r\n", text.find("1002\t")) + 2 - text.find("1002\t"));  // drop 1002
    mgr->RefreshStrInfo<SampleItem>(text);
    EXPECT_EQ(mgr->Get<SampleItem>(1001), sword);
    EXPECT_EQ(sword->name, "Blade");  // the object every caller holds shows the new value
    EXPECT_EQ(shield->name, "Shield");  // a row whose line was dropped keeps its values
    EXPECT_EQ(mgr->Get<SampleItem>(1002), shield);
    EXPECT_EQ(axe->name, "Axe");
    // Lines of the derived table stay after the base table is refreshed.
    EXPECT_EQ(mgr->Get<SampleItem>(2002)->name, "Spear");

    // A derived refresh touches only the derived rows.
    mgr->RefreshStrInfo<SampleItem, SampleWeapon>(
        Table({{"long", "string", "int"}, {"", "", ""}, {"id", "name", "damage"}, {"2001", "Great Axe", "90"}}));
    EXPECT_EQ(axe->name, "Great Axe");
    EXPECT_EQ(std::dynamic_pointer_cast<SampleWeapon>(axe)->damage, 90);
    EXPECT_EQ(sword->name, "Blade");
    EXPECT_EQ(mgr->Get<SampleItem>(2001), axe);
    EXPECT_FALSE(mgr->Contains<SampleItem>(2002));

    // A refresh whose header fails leaves cached rows as they were.
    mgr->RefreshStrInfo<SampleItem>(Table({{"long", "string"}, {"", ""}, {"id", "nope"}, {"1001", "x"}}));
    EXPECT_EQ(sword->name, "Blade");
}

TEST_F(ConfigFixture, ClearingAndLife) {
    ImportSamples();
    mgr->Get<SampleItem>(1001);
    mgr->Get<SampleSkill>(1);
    EXPECT_EQ(mgr->GetStatusReport(), "ConfigManager Status Report:\n\n" + std::string(70, '=') +
                                          "\nType: OrvaneEngineCore.ConfigLanVar\nCount: 1\n" + std::string(70, '=') + "\n" +
                                          std::string(70, '=') + "\nType: OrvaneEngineCore.IVaryingNumber\nCount: 1\n" +
                                          std::string(70, '=') + "\n" + std::string(70, '=') +
                                          "\nType: SampleGame.SampleItem\nCount: 2\n" + std::string(70, '=') + "\n" +
                                          std::string(70, '=') + "\nType: SampleGame.SampleSkill\nCount: 1\n" +
                                          std::string(70, '=') + "\nTotal Configs: 5\n\n\n");

    EXPECT_TRUE(mgr->ClearConfigDic<SampleSkill>());
    EXPECT_FALSE(mgr->ClearConfigDic<SampleSkill>());
    mgr->Import<SampleSkill>(Table({{"long", "string"}, {"", ""}, {"id", "effect"}, {"9", "new"}}));
    EXPECT_EQ(mgr->Get<SampleSkill>(9)->effect, "new");

    // After ClearAllConfig a table imports again, with the header stored by the first import.
    mgr->ClearAllConfig();
    EXPECT_EQ(mgr->GetCount<SampleSkill>(), 0);
    mgr->Import<SampleSkill>(Table({{"long", "string"}, {"", ""}, {"id", "item"}, {"3", "also"}}));
    EXPECT_EQ(mgr->Get<SampleSkill>(3)->effect, "also");

    auto row = mgr->Get<SampleSkill>(3);
    ConfigManager::Reset();
    auto fresh = ConfigManager::Instance();
    EXPECT_NE(fresh, mgr);
    EXPECT_FALSE(fresh->Contains<SampleSkill>());
    EXPECT_EQ(row->effect, "also");  // rows of the old manager stay valid
    EXPECT_EQ(ConfigManager::Instance(), fresh);
    fresh->Destroy();
    EXPECT_NE(ConfigManager::Instance(), fresh);
}

TEST_F(ConfigFixture, PriorityWalkEnds) {
    auto order = mgr->GetConfigTypePriorityArray<SampleSkill>();
    ASSERT_TRUE(order.has_value());
    std::vector<std::string> names;
    for (auto t : *order) names.push_back(t->name);
    // Breadth first from the skill's fields, each type once, reversed.
    EXPECT_EQ(names, (std::vector<std::string>{"ConfigLanVar", "IVaryingNumber", "SampleItem"}));
    EXPECT_TRUE(mgr->GetConfigTypePriorityArray<ConfigLanVar>()->empty());
    EXPECT_FALSE(mgr->GetConfigTypePriorityArray(&TypeOf<Config>()).has_value());
}

TEST_F(ConfigFixture, ReentrantLookups) {
    // References within one table, a loop, and a lookup from inside an import callback.
    mgr->Import<Chain>(Chains({{"1", "2", "10"}, {"2", "3", "20"}, {"3", "", "30"}, {"4", "5", "40"}, {"5", "4", "50"}}));
    auto one = mgr->Get<Chain>(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->next->next, mgr->Get<Chain>(3));
    auto four = mgr->Get<Chain>(4);  // 4 -> 5 -> 4: the loop links back to the row asked for
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->next, mgr->Get<Chain>(5));
    EXPECT_EQ(four->next->next, four);

    std::vector<int32_t> seen;
    mgr->Import<SampleSkill>(Table({{"long", "string"}, {"", ""}, {"id", "effect"}, {"1", "x"}}),
                             [&](int64_t, const std::string& field, std::string&) {
                                 if (field == "effect") seen.push_back(mgr->Get<Chain>(2)->value);
                             });
    EXPECT_EQ(seen, std::vector<int32_t>{20});
}

TEST_F(ConfigFixture, ChainsOfAnyLengthResolveWhole) {
    // Far deeper than native calls could nest; every row links to the next, text and packed.
    const int n = 10000;
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), i < n ? std::to_string(i + 1) : "", std::to_string(i)});
    mgr->Import<Chain>(Chains(rows));
    auto walk = [&](const std::shared_ptr<ConfigManager>& m, int from) {
        int id = from - 1;
        for (auto c = m->Get<Chain>(from); c; c = c->next)
            if (c->id != ++id || c->value != id || m->Get<Chain>(id) != c) return -id;
        return id;
    };
    EXPECT_EQ(walk(mgr, 1), n);
    EXPECT_EQ(walk(mgr, 200), n);
    EXPECT_TRUE(log->Lines().empty());

    auto packed = mgr->getDataForExportByte(&TypeOf<Chain>());
    ConfigManager::Reset();
    auto back = ConfigManager::Instance();
    back->Import<Chain>(packed);
    EXPECT_EQ(walk(back, n / 2), n);
    EXPECT_EQ(walk(back, 1), n);
    EXPECT_TRUE(log->Lines().empty());
    back->Destroy();
}

TEST_F(ConfigFixture, LoopsMissingRowsAndFailuresAmongReferences) {
    mgr->Import<IVaryingNumber>(Table({{"long", "double"}, {"", ""}, {"id", "firstItem"}, {"3", "4"}, {"9", "x"}}));
    mgr->Import<Chain>(Table({{"long", "Chain", "int", "string", "IVaryingNumber"},
                              {"", "", "", "", ""},
                              {"id", "next", "value", "icon", "power"},
                              {"4", "5", "40", "a4", ""},
                              {"5", "4", "50", "a5", ""},
                              {"6", "6", "60", "a6", ""},
                              {"7", "4", "70", "a7", "@-level:3"},
                              {"8", "99", "80", "", ""},
                              {"10", "11", "100", "", ""},
                              {"11", "", "x", "", ""},
                              {"12", "", "120", "", "@level:9"}}));
    using Names = std::set<std::string>;
    struct Row {
        int64_t id;
        int64_t next;  // 0: none
        Names assets;
    } rows[] = {
        {7, 4, {"a4", "a5", "a7"}},  // into a loop; its names come around the loop too
        {4, 5, {"a4", "a5"}},
        {5, 4, {"a4", "a5"}},
        {6, 6, {"a6"}},     // a row that names itself
        {8, 0, {}},         // an id the table lacks: the reference is empty, the row is made
        {10, 0, {}},        // a referenced row that fails: the same
    };
    for (const Row& r : rows) {
        auto row = mgr->Get<Chain>(r.id);
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_EQ(row->next, r.next ? mgr->Get<Chain>(r.next) : nullptr) << r.id;
        EXPECT_EQ(row->Assets(), r.assets) << r.id;
    }
    EXPECT_EQ(mgr->Get<Chain>(7)->power->GetValue(1, 1, {}), -4);  // inverted from a row built in the same lookup
    EXPECT_EQ(log->Count("Error:Config not imported! Type: ManagerTypes.Chain ID: 99."), 1);
    EXPECT_EQ(log->Count("Error:Config Type ManagerTypes.Chain ParseError: field: 'value' value: x"), 1);
    // A varying column whose row fails fails its own row.
    log->Clear();
    EXPECT_EQ(mgr->Get<Chain>(12), nullptr);
    EXPECT_TRUE(log->Has("Error:Config Type ManagerTypes.Chain ParseError: field: 'power' value: @level:9"));

    // Rows the stores let go of have each loop opened where it closes (so they are freed); a row
    // kept past that keeps its other values.
    auto four = mgr->Get<Chain>(4), six = mgr->Get<Chain>(6);
    EXPECT_TRUE(mgr->ClearConfigDic<Chain>());
    ASSERT_NE(four->next, nullptr);
    EXPECT_EQ(four->next->value, 50);
    EXPECT_EQ(four->next->next, nullptr);
    EXPECT_EQ(six->next, nullptr);
    EXPECT_EQ(six->value, 60);

    // Two inverted values that each need the other whole: the loop is cut, with a line, and
    // both rows fail (a varying column without a value); nothing waits for ever.
    mgr->Import<Mirror>(Table({{"long", "Mirror", "double"}, {"", "", ""}, {"id", "other", "v"},
                               {"1", "@-level:2", "1"}, {"2", "@-level:1", "2"}, {"3", "@-level:1", "3"}}));
    log->Clear();
    EXPECT_EQ(mgr->Get<Mirror>(1), nullptr);
    EXPECT_EQ(log->Count("Error:Config Type ManagerTypes.Mirror ID: 1 refers back to itself; the reference is left empty."), 1);
    EXPECT_EQ(mgr->Get<Mirror>(3), nullptr);
}

using ThreadedConfig = ConfigFixture;

TEST_F(ThreadedConfig, ConcurrentLookupsAndCacheChanges) {
    ImportSamples();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 300; ++i) rows.push_back({std::to_string(i), std::to_string(i % 300 + 1), std::to_string(i)});
    mgr->Import<Chain>(Chains(rows));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 1; i <= 300; ++i) {
                int id = (i * (t + 1)) % 300 + 1;
                auto c = mgr->Get<Chain>(id);
                // Thread 0 drops ids 1, 51, 101, ... from the cache: those may be parsed anew.
                bool dropped = id % 50 == 1;
                bool linked = c && c->next && c->next->id == id % 300 + 1 && c->next->next;
                if (!linked || c->value != id || (!dropped && mgr->Get<Chain>(id) != c)) ++wrong;
                if (t == 0 && i % 50 == 0) mgr->removeConfigFromDic<Chain>(id);
                if (!mgr->Get<SampleSkill>(1)) ++wrong;
                mgr->GetCount<Chain>();
                mgr->GetStatusReport();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Readers look rows up (without the store lock once cached) while another thread clears the table
// and imports it again with other values: a row is the old one or the new one, stays whole while
// held, and the writer's own next lookup sees each clear and each reload.
TEST_F(ThreadedConfig, ReadsWhileTheTableIsClearedAndReloaded) {
    constexpr int kRows = 200, kReloads = 60;
    auto table = [](int generation) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= kRows; ++i) rows.push_back({std::to_string(i), "", std::to_string(i * 10 + generation % 2)});
        return Chains(rows);
    };
    mgr->Import<Chain>(table(0));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::shared_ptr<Chain> held;
            for (int i = 0; !done.load(); ++i) {
                const int id = (i * (t + 3)) % kRows + 1;
                auto c = mgr->Get<Chain>(id, true);
                if (c) {
                    ++seen;
                    if (c->id != id || (c->value != id * 10 && c->value != id * 10 + 1)) ++wrong;
                    held = c;
                }
                // A row held across clears keeps its values.
                if (held && held->value / 10 != held->id) ++wrong;
            }
        });
    }
    int writerWrong = 0;
    for (int g = 1; g <= kReloads; ++g) {
        auto before = mgr->Get<Chain>(7);
        if (!before || before->value != 70 + (g - 1) % 2) ++writerWrong;
        mgr->ClearConfigDic<Chain>();
        if (mgr->Get<Chain>(7, true) != nullptr) ++writerWrong;
        mgr->Import<Chain>(table(g));
        auto after = mgr->Get<Chain>(7);
        if (!after || after == before || after->value != 70 + g % 2) ++writerWrong;
    }
    done = true;
    for (auto& th : readers) th.join();
    EXPECT_EQ(writerWrong, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(seen.load(), 0);
}
