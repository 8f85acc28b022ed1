// Members by name and visibility, and the saved-member maps over a chain of three classes.
#include <gtest/gtest.h>

#include <set>

#include "OrvaneBridge/KivRefExtends.h"
#include "OrvaneBridge/SetPropertyAttribute.h"

namespace RefSample {

using namespace Platform::Reflect;

// Everything here is public to the compiler, so the visibility the tests check comes only from the
// flags given at registration. The virtual destructor makes the type polymorphic, which a lookup
// by run-time type through a base pointer depends on.
struct Base0 {
    virtual ~Base0() = default;
    int pub = 1;
    int priv = 2;
    int savedPriv = 3;
    // Both statics are shared by the whole process, so a test that writes them has to put 10 and
    // 11 back.
    static inline int sPub = 10;
    static inline int sPriv = 11;
    int value = 0;
    int Value() const { return value; }
    void SetValue(int v) { value = v; }
    int ReadOnly() const { return 5; }
    int SavedRO() const { return 6; }
    int hiddenRW = 0;
    int HiddenRW() const { return hiddenRW; }
    void SetHiddenRW(int v) { hiddenRW = v; }
    int Sum(int a, int b) const { return a + b + pub; }
    std::string Secret() const { return "s"; }
    void Touch() { ++value; }
    static int Make(int v) { return v * 3; }
    static int Hidden() { return 99; }
};
// A member registered without flags counts as public and not saved. Each map entry or lookup the
// tests expect follows from the flags here and from whether a property has a setter.
ORVANE_REFLECT(Base0) {
    b.Field(ORVANE_F(pub));
    b.Field(ORVANE_F(priv), NonPublic);
    // Saved is what brings a non-public field into the saved-field map; priv, with NonPublic
    // alone, stays out of it.
    b.Field(ORVANE_F(savedPriv), NonPublic | Saved).Attr<OrvaneClient::Misc::SetPropertyAttribute>("SavedPriv");
    b.Static("sPub", &Base0::sPub);
    b.Static("sPriv", &Base0::sPriv, NonPublic);
    b.Property("Value", &Base0::Value, &Base0::SetValue);
    b.Property("ReadOnly", &Base0::ReadOnly);
    // Having no setter, this property enters the whole-type map through Saved alone, while the
    // single lookup also wants a setter and returns null for it.
    b.Property("SavedRO", &Base0::SavedRO, Saved);
    // Unlike a field, a non-public property needs no Saved flag to be mapped: a getter with a
    // setter is enough.
    b.Property("HiddenRW", &Base0::HiddenRW, &Base0::SetHiddenRW, NonPublic);
    b.Method("Sum", &Base0::Sum);
    b.Method("Secret", &Base0::Secret, NonPublic);
    b.Method("Touch", &Base0::Touch);
    // No flag marks a static method; Make and Hidden differ from the others by being plain
    // function pointers instead of member pointers.
    b.Method("Make", &Base0::Make);
    b.Method("Hidden", &Base0::Hidden, NonPublic);
}

// Nothing here is virtual, so Mid hides the base's members and does not override them. A Mid
// object carries two pub fields and two separate stores behind Value: value in Base0 and midValue
// here.
struct Mid : Base0 {
    int pub = 20;  // hides the base's field of the name
    int midValue = 0;
    int Value() const { return midValue; }
    void SetValue(int v) { midValue = v; }
};
ORVANE_REFLECT(Mid) {
    // The base has to be named for reflection as well as for C++. Lookups that start at Mid or
    // below reach Base0's members through this link.
    b.template Base<Base0>();
    b.Field(ORVANE_F(pub));
    b.Property("Value", &Mid::Value, &Mid::SetValue);
}

struct Leaf : Mid {
    int leafOnly = 30;
    std::string name;
    std::string Name() const { return name; }
    void SetName(const std::string& n) { name = n; }
};
ORVANE_REFLECT(Leaf) {
    // Only the direct base is named; Base0 is reached through Mid's own registration.
    b.template Base<Mid>();
    b.Field(ORVANE_F(leafOnly));
    b.Property("Name", &Leaf::Name, &Leaf::SetName);
}

// A second leaf, so its maps start empty whatever ran before.
struct Leaf2 : Mid {
    int other = 0;
};
ORVANE_REFLECT(Leaf2) {
    b.template Base<Mid>();
    // Non-public and not saved, so Leaf2 adds nothing of its own to either map, and its keys equal
    // Mid's.
    b.Field(ORVANE_F(other), NonPublic);
}

ORVANE_REGISTER(Leaf);  // known by its run-time type before anything asks for it

}  // namespace RefSample

using namespace RefSample;
using Platform::Reflect::MakeRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::Value;
using R = KivRefExtends;

namespace {
template <typename Map>
std::set<std::string> Keys(const Map& m) {
    // A sorted set makes the comparison independent of the map's iteration order.
    std::set<std::string> out;
    for (const auto& [k, v] : m) out.insert(k);
    return out;
}
}  // namespace

TEST(KivRefExtends, FieldsByVisibilityOnTheRunTimeType) {
    std::shared_ptr<Base0> leaf = std::make_shared<Leaf>();  // held as the base: looked up as Leaf
    auto obj = MakeRef(leaf);
    using Get = std::optional<Value> (*)(const R::ObjectRef&, std::string_view);
    struct Case {
        Get get;
        const char* name;
        // No field in the sample holds -1, so it can stand for an empty result without hiding a
        // real value.
        int64_t expected;  // -1: none
    };
    const Case gets[] = {
        {R::ref_GetField_Inst_Public, "pub", 20},  // the most derived field of the name
        {R::ref_GetField_Inst_Public, "leafOnly", 30},
        {R::ref_GetField_Inst_Public, "priv", -1},
        {R::ref_GetField_Inst_NonPublic, "priv", 2},
        {R::ref_GetField_Inst_NonPublic, "pub", -1},
        {R::ref_GetField_Static_Public, "sPub", 10},
        {R::ref_GetField_Static_Public, "sPriv", -1},
        {R::ref_GetField_Static_NonPublic, "sPriv", 11},
        {R::ref_GetField_Static_NonPublic, "priv", -1},
        {R::ref_GetField_Inst_Public, "missing", -1},
    };
    for (const auto& c : gets) {
        auto v = c.get(obj, c.name);
        EXPECT_EQ(v ? v->AsInt() : -1, c.expected) << c.name;
    }
    // An empty reference gives an empty result, even for a name that exists elsewhere.
    EXPECT_FALSE(R::ref_GetField_Inst_Public({}, "pub"));

    // The downcast is valid because the object was created as a Leaf. It lets the checks name
    // Mid::pub and Base0::pub separately and show that only the hiding field was written.
    auto& l = static_cast<Leaf&>(*leaf);
    EXPECT_TRUE(R::ref_SetField_Inst_Public(obj, "pub", Value::Int(21)));
    EXPECT_EQ(l.Mid::pub, 21);
    EXPECT_EQ(l.Base0::pub, 1);
    EXPECT_TRUE(R::ref_SetField_Inst_NonPublic(obj, "savedPriv", Value::Int(33)));
    EXPECT_EQ(l.savedPriv, 33);
    EXPECT_TRUE(R::ref_SetField_Static_Public(obj, "sPub", Value::Int(12)));
    EXPECT_EQ(Base0::sPub, 12);
    EXPECT_TRUE(R::ref_SetField_Static_NonPublic(obj, "sPriv", Value::Int(13)));
    EXPECT_EQ(Base0::sPriv, 13);
    EXPECT_FALSE(R::ref_SetField_Inst_Public(obj, "priv", Value::Int(0)));  // wrong visibility
    EXPECT_FALSE(R::ref_SetField_Static_Public(obj, "pub", Value::Int(0)));  // not static
    EXPECT_FALSE(R::ref_SetField_Inst_NonPublic(obj, "missing", Value::Int(0)));
    EXPECT_FALSE(R::ref_SetField_Inst_Public(obj, "pub", Value::String("x")));  // does not convert
    // The refused writes must leave the object as it was: priv keeps 2, and pub keeps the 21
    // written earlier.
    EXPECT_EQ(l.priv, 2);
    EXPECT_EQ(l.Mid::pub, 21);
    // Restored so that a repeat run in the same process still finds the values the table above
    // expects.
    Base0::sPub = 10, Base0::sPriv = 11;
}

TEST(KivRefExtends, MethodsInvokedByVisibility) {
    auto leaf = std::make_shared<Leaf>();
    auto obj = MakeRef(leaf);
    const Value args[] = {Value::Int(2), Value::Int(3)};
    auto sum = R::ref_InvokeMethod_Inst_Public(obj, "Sum", args);
    ASSERT_TRUE(sum);
    // Sum is compiled in Base0 and reads that class's pub, which is 1. Mid's pub of 20 would have
    // given 25.
    EXPECT_EQ(sum->AsInt(), 6);  // 2 + 3 + the base's pub
    EXPECT_EQ(R::ref_InvokeMethod_Inst_NonPublic(obj, "Secret")->AsString(), "s");
    auto touched = R::ref_InvokeMethod_Inst_Public(obj, "Touch");
    // A void call that succeeds returns a filled optional holding a null value, whereas a failed
    // call returns an empty optional. The two must stay distinguishable.
    ASSERT_TRUE(touched);
    EXPECT_TRUE(touched->IsNull());  // void
    EXPECT_EQ(leaf->value, 1);
    const Value one[] = {Value::Int(4)};
    EXPECT_EQ(R::ref_InvokeMethod_Static_Public(obj, "Make", one)->AsInt(), 12);
    EXPECT_EQ(R::ref_InvokeMethod_Static_NonPublic(obj, "Hidden")->AsInt(), 99);

    EXPECT_FALSE(R::ref_InvokeMethod_Inst_NonPublic(obj, "Sum", args));  // wrong visibility
    EXPECT_FALSE(R::ref_InvokeMethod_Static_Public(obj, "Sum", args));   // not static
    EXPECT_FALSE(R::ref_InvokeMethod_Inst_Public(obj, "Make", one));      // static
    EXPECT_FALSE(R::ref_InvokeMethod_Inst_Public(obj, "Missing"));
    EXPECT_FALSE(R::ref_InvokeMethod_Inst_Public(obj, "Sum", one));       // argument count
}

TEST(KivRefExtends, SavedMemberMapsTheMostDerivedWinsAndTheCacheIsReused) {
    const auto& t = TypeOf<Leaf>();
    const auto& props = R::GetAllSerializeFieldProperties(t);
    EXPECT_EQ(Keys(props), (std::set<std::string>{"HiddenRW", "Name", "SavedRO", "Value"}));  // ReadOnly neither writable nor saved
    // Base0 declares Value too, but the map holds one entry per name and the class nearest the
    // starting type supplies it.
    EXPECT_EQ(props.at("Value")->owner, &TypeOf<Mid>());
    // Comparing addresses shows that the second call returns the stored map and not an equal copy.
    // The cache is keyed by the address of the type.
    EXPECT_EQ(&R::GetAllSerializeFieldProperties(t), &props);
    EXPECT_EQ(&R::AllSerializeFieldPropertiesCache.at(&t), &props);

    const auto& fields = R::GetAllSerializeFieldFields(t);
    EXPECT_EQ(Keys(fields), (std::set<std::string>{"leafOnly", "pub", "savedPriv"}));  // no statics, no plain non-public
    EXPECT_EQ(fields.at("pub")->owner, &TypeOf<Mid>());
    EXPECT_EQ(&R::GetAllSerializeFieldFields(t), &fields);
    EXPECT_EQ(fields.at("savedPriv")->GetAttribute<OrvaneClient::Misc::SetPropertyAttribute>()->Name, "SavedPriv");

    // Writing through a map entry reaches the object.
    auto leaf = std::make_shared<Leaf>();
    EXPECT_TRUE(props.at("Name")->Set(MakeRef(leaf), Value::String("n")));
    EXPECT_EQ(leaf->name, "n");
}

TEST(KivRefExtends, SingleLookupsThenTheWholeTypeMapAnswerAlike) {
    // The order matters in this test: the single lookups must come before the whole-type calls,
    // because Leaf2's property map is checked while it is still empty.
    const auto& t = TypeOf<Leaf2>();
    const auto& mid = TypeOf<Mid>();
    const auto& base = TypeOf<Base0>();

    auto* value = R::GetSerializeFieldPropertie(t, "Value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->owner, &mid);
    // The lookup started at Leaf2, but the entry is filed under Mid, where the property was found.
    EXPECT_EQ(R::AllSerializeFieldPropertiesCache.at(&mid).count("Value"), 1u);  // kept in the declaring type's map
    EXPECT_EQ(R::GetSerializeFieldPropertie(t, "Value"), value);
    EXPECT_EQ(R::GetSerializeFieldPropertie(t, "HiddenRW")->owner, &base);
    EXPECT_EQ(R::GetSerializeFieldPropertie(t, "ReadOnly"), nullptr);
    EXPECT_EQ(R::GetSerializeFieldPropertie(t, "SavedRO"), nullptr);  // saved but not writable
    EXPECT_EQ(R::GetSerializeFieldPropertie(t, "Missing"), nullptr);
    EXPECT_TRUE(R::AllSerializeFieldPropertiesCache.at(&t).empty());  // started by the lookups, nothing of its own

    EXPECT_EQ(R::GetSerializeFieldField(t, "pub")->owner, &mid);
    EXPECT_EQ(R::GetSerializeFieldField(t, "savedPriv")->owner, &base);
    EXPECT_EQ(R::GetSerializeFieldField(t, "other"), nullptr);  // non-public, not saved
    EXPECT_EQ(R::GetSerializeFieldField(t, "priv"), nullptr);
    EXPECT_EQ(R::GetSerializeFieldField(t, "sPub"), nullptr);  // static

    // The whole-type calls complete what the lookups started.
    EXPECT_EQ(Keys(R::GetAllSerializeFieldProperties(t)), (std::set<std::string>{"HiddenRW", "SavedRO", "Value"}));
    // Completing the map keeps the same property record, so a pointer obtained from an earlier
    // single lookup still matches.
    EXPECT_EQ(R::GetAllSerializeFieldProperties(t).at("Value"), value);
    EXPECT_EQ(Keys(R::GetAllSerializeFieldFields(t)), (std::set<std::string>{"pub", "savedPriv"}));
    EXPECT_EQ(Keys(R::GetAllSerializeFieldFields(mid)), (std::set<std::string>{"pub", "savedPriv"}));
}
