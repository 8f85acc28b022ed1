// Properties, the non-public mark and static methods of the type registry.
#include <gtest/gtest.h>

#include "Platform/Reflect/Reflect.h"

namespace ReflectMembersSample {

using namespace Platform::Reflect;

// Fields, statics and methods each come as one plain member and one registered as NonPublic (level
// and hidden, total and secret, Add and Peek, Twice and Secret), so lookups can be checked from
// both sides. The distinct starting values 1 to 4 keep the fields apart.
struct Gauge {
    virtual ~Gauge() = default;
    int level = 1;
    int hidden = 2;
    static inline int total = 3;
    static inline int secret = 4;
    int Level() const { return level; }
    void SetLevel(int v) { level = v; }
    std::string Label() const { return "g" + std::to_string(level); }
    int Add(int a, int b) { return level += a + b; }
    int Peek() const { return hidden; }
    static int Twice(int v) { return 2 * v; }
    static int Secret() { return secret; }
};
// NonPublic is only a mark in the registry. In C++ these members are all public, which is why
// their addresses can be taken here.
ORVANE_REFLECT(Gauge) {
    b.Field(ORVANE_F(level));
    b.Field(ORVANE_F(hidden), NonPublic);
    b.Static("total", &Gauge::total);
    b.Static("secret", &Gauge::secret, NonPublic);
    // A getter with a setter makes the property writable. Label below passes a getter alone, and
    // CanWrite then reports false.
    b.Property("Level", &Gauge::Level, &Gauge::SetLevel, Saved);
    b.Property("Label", &Gauge::Label);
    b.Method("Add", &Gauge::Add);
    b.Method("Peek", &Gauge::Peek, NonPublic);
    b.Method("Twice", &Gauge::Twice);
    b.Method("Secret", &Gauge::Secret, NonPublic);
}

// Dial registers only its own property. What it knows of Gauge comes through the Base link, so the
// lookups on Dial below also test the walk to the base.
struct Dial : Gauge {
    double angle = 0;
    double Angle() const { return angle; }
    // Takes its value by const reference where SetLevel takes it by value; the registration
    // accepts both setter forms.
    void SetAngle(const double& v) { angle = v; }
};
ORVANE_REFLECT(Dial) {
    b.template Base<Gauge>();
    b.Property("Angle", &Dial::Angle, &Dial::SetAngle, NonPublic);
}

}  // namespace ReflectMembersSample

using namespace ReflectMembersSample;
using Platform::Reflect::MakeRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::Value;

TEST(ReflectMembers, PropertiesReadAndWriteThroughTheRegistry) {
    const auto& t = TypeOf<Dial>();
    // d and obj refer to the same Dial, so a write through the registry can be checked directly on
    // d.
    auto d = std::make_shared<Dial>();
    auto obj = MakeRef(d);

    std::vector<std::string> names;
    for (const auto* p : t.AllProperties()) names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Angle", "Level", "Label"}));  // own first, then the base's

    const auto* level = t.FindProperty("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->type->kind, Platform::Reflect::Kind::Int32);
    EXPECT_TRUE(level->IsSaved());
    EXPECT_TRUE(level->IsPublic());
    // The property was declared by Gauge but is set on a Dial object, so the call has to reach the
    // base part of the object.
    EXPECT_TRUE(level->Set(obj, Value::Int(7)));
    EXPECT_EQ(d->level, 7);
    EXPECT_EQ(level->Get(obj).AsInt(), 7);
    EXPECT_FALSE(level->Set(obj, Value::String("x")));  // does not convert
    EXPECT_EQ(d->level, 7);

    const auto* label = t.FindProperty("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->CanWrite());
    // Label is computed from level, so "g7" also shows that the earlier write of 7 held and the
    // refused string changed nothing.
    EXPECT_EQ(label->Get(obj).AsString(), "g7");
    EXPECT_FALSE(label->Set(obj, Value::String("other")));  // getter-only: refused

    const auto* angle = t.FindProperty("Angle");
    ASSERT_NE(angle, nullptr);
    // The mark affects what IsPublic reports, not access: the property is still found by name and
    // can be set.
    EXPECT_FALSE(angle->IsPublic());
    EXPECT_TRUE(angle->Set(obj, Value::Double(1.5)));
    EXPECT_EQ(d->angle, 1.5);
    EXPECT_EQ(t.FindProperty("Missing"), nullptr);

    // A property of another object type is refused, not written through a wrong cast.
    auto g = std::make_shared<Gauge>();
    // Gauge is the base of Dial and has no angle, so the setter would have nowhere to write.
    EXPECT_FALSE(angle->Set(MakeRef(g), Value::Double(2)));
}

TEST(ReflectMembers, MembersFoundByVisibilityAndStaticness) {
    const auto& t = TypeOf<Dial>();
    struct Case {
        const char* name;
        bool isStatic, isPublic, found;
    };
    // Both flags must match exactly. level is non-static and public, so (false, true) finds it,
    // while flipping either flag gives null. All these fields belong to Gauge and are reached
    // through Dial.
    const Case fields[] = {
        {"level", false, true, true},   {"level", false, false, false}, {"level", true, true, false},
        {"hidden", false, false, true}, {"hidden", false, true, false}, {"total", true, true, true},
        {"total", false, true, false},  {"secret", true, false, true},  {"secret", true, true, false},
        {"none", false, true, false},
    };
    for (const auto& c : fields)
        EXPECT_EQ(t.FindField(c.name, c.isStatic, c.isPublic) != nullptr, c.found) << c.name << c.isStatic << c.isPublic;
    // Methods follow the same rule as fields: Twice is found as static and public, but not when
    // asked for as an instance method.
    const Case methods[] = {
        {"Add", false, true, true},     {"Add", false, false, false},   {"Peek", false, false, true},
        {"Peek", false, true, false},   {"Twice", true, true, true},    {"Twice", false, true, false},
        {"Secret", true, false, true},  {"Secret", true, true, false},
    };
    for (const auto& c : methods)
        EXPECT_EQ(t.FindMethod(c.name, c.isStatic, c.isPublic) != nullptr, c.found) << c.name << c.isStatic << c.isPublic;

    // Unmarked members keep their meaning: the plain finds still see every member.
    EXPECT_NE(t.FindField("hidden"), nullptr);
    // A find by name alone ignores both flags, so Secret turns up although it is static and
    // marked.
    EXPECT_NE(t.FindMethod("Secret"), nullptr);

    auto d = std::make_shared<Dial>();
    const Value args[] = {Value::Int(21)};
    auto twice = t.FindMethod("Twice", true, true)->Invoke({}, args);  // no object needed
    // The result is empty when a call is refused, so the test stops here rather than dereference
    // it. With 21 as argument, Twice gives 42.
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->AsInt(), 42);
    EXPECT_FALSE(t.FindMethod("Twice", true, true)->Invoke({}, {}));  // wrong argument count
}
