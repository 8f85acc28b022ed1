/*
 * Registers a small family of sample types and checks what the type registry reports and does with
 * them. The registrations feed TypeInfo objects, which the tests reach by type or by full name and
 * then use to list fields, read and write them through Value, construct objects and call methods.
 * Objects travel as ObjectRef, and a refused conversion or a wrong object shows up as false, null
 * or an empty result. The later tests cover enum parsing and a sequence type added through
 * SequenceTraits.
 */
#include <gtest/gtest.h>

#include "Platform/Reflect/Reflect.h"

namespace ReflectSample {

using namespace Platform::Reflect;

// A custom attribute: the argument given to Attr<Note> at registration ends up in text and is read
// back through GetAttribute<Note>.
struct Note : Attribute {
    explicit Note(std::string t) : text(std::move(t)) {}
    std::string text;
};

// Each value is a single bit, so a combination has one reading: Red and Blue give 1 | 4 = 5. The
// int16_t base is what makes the registered width 2 bytes.
enum class Color : int16_t { Red = 1, Green = 2, Blue = 4 };
ORVANE_REFLECT_ENUM(Color) { b.Member("Red", Color::Red).Member("Green", Color::Green).Member("Blue", Color::Blue).Flags(); }

struct Shape {
    virtual ~Shape() = default;
    virtual double Area() const = 0;
};
// An interface type: it is reported as abstract and has no factory, since a class with a pure
// virtual method cannot be created.
ORVANE_REFLECT(Shape) { b.AsInterface(); }

// The virtual destructor makes Node polymorphic, which is what lets the runtime type be found from
// a Node pointer.
struct Node {
    virtual ~Node() = default;
    int64_t id = 0;
    std::shared_ptr<Node> next;
};
ORVANE_REFLECT(Node) {
    // ReadOnly is a mark to be queried through IsReadOnly. It does not block Set, which the tests
    // use on id and on other fields marked this way.
    b.Field(ORVANE_F(id), ReadOnly);
    b.Field(ORVANE_F(next), ReadOnly | Saved);
}

struct Box : Node, Shape {
    // Declaring the two-argument constructor removes the implicit default one, so it is requested
    // here for objects made without arguments.
    Box() = default;
    Box(double w, double h) : width(w), height(h) {}
    double width = 1;
    double height = 2;
    // The optional keeps null apart from an empty string; the registry still reports the field's
    // kind as String.
    std::optional<std::string> label;
    std::vector<std::vector<int>> grid;
    Platform::List<int> list;
    Color color = Color::Red;
    uint16_t small = 0;
    int notColumn = 0;
    static inline int64_t counter = 5;
    double Area() const override { return width * height; }
    // Changes width as well as returning it, so calls build on one another: width 3 scaled by 2
    // returns 6 and stays 6.
    double Scale(double k) { return width *= k; }
};
// The order of these calls is the order in which AllFields lists Box's own fields, so moving a
// line changes what the field order test expects.
ORVANE_REFLECT(Box) {
    b.template Base<Node>().template Interface<Shape>();
    // The attribute belongs to the field just added: width carries the Note and height does not.
    b.Field(ORVANE_F(width), ReadOnly).Attr<Note>("how wide");
    b.Field(ORVANE_F(height), ReadOnly);
    b.Field(ORVANE_F(label), ReadOnly);
    b.Field(ORVANE_F(grid), ReadOnly);
    b.Field(ORVANE_F(list), ReadOnly);
    b.Field(ORVANE_F(color), ReadOnly);
    b.Field(ORVANE_F(small), ReadOnly);
    b.Field(ORVANE_F(notColumn));
    b.Static("counter", &Box::counter, ReadOnly);
    b.template Constructor<double, double>();
    b.Method("Area", &Box::Area).Method("Scale", &Box::Scale);
}

template <typename T>
struct Holder : Node {
    T value{};
};
// One registration serves every Holder<T>. GenericArguments records T, so Holder<int> reports
// Int32 as its first argument.
template <typename T>
ORVANE_REFLECT(Holder<T>) {
    b.template Base<Node>().template GenericArguments<T>();
    b.Field(ORVANE_F(value), ReadOnly);
}
// Not a template itself, so NearestGeneric has to step up to Holder<int> to find generic
// arguments.
struct IntHolder : Holder<int> {};
ORVANE_REFLECT(IntHolder) { b.template Base<Holder<int>>(); }

// A read-only view defined by a layer above, made known through SequenceTraits.
template <typename T>
struct View {
    // An empty pointer means a null view, which is different from a view over an empty vector.
    std::shared_ptr<const std::vector<T>> items;
};
}  // namespace ReflectSample

// The specialization has to come before the registration of WithView, because C++ requires it to
// be declared before the first use that would instantiate the general template.
template <typename T>
struct Platform::Reflect::SequenceTraits<ReflectSample::View<T>> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::ReadonlyArray;
    static constexpr const char* name = "View`1";
    using Element = T;
    // Size and At both dereference items, so they need a view for which IsNull is false.
    static std::size_t Size(const ReflectSample::View<T>& v) { return v.items->size(); }
    static const T& At(const ReflectSample::View<T>& v, std::size_t i) { return (*v.items)[i]; }
    // Moves the finished vector into shared const storage, so copies of the view share the same
    // elements. Even an empty vector gives a view that is not null.
    static ReflectSample::View<T> Make(std::vector<T>&& v) { return {std::make_shared<const std::vector<T>>(std::move(v))}; }
    static bool IsNull(const ReflectSample::View<T>& v) { return !v.items; }
};

namespace ReflectSample {
struct WithView : Node {
    // A view of views, so the element type, the null check and the conversion each have to work at
    // two levels.
    View<View<int>> nested;
};
ORVANE_REFLECT(WithView) {
    b.template Base<Node>();
    b.Field(ORVANE_F(nested), ReadOnly);
}
// No test asks for WithView through TypeOf, so finding it by name depends on this line.
ORVANE_REGISTER(WithView);
}  // namespace ReflectSample

using namespace Platform::Reflect;
using namespace ReflectSample;

TEST(Reflect, NamesBaseAndFieldOrder) {
    const TypeInfo& t = TypeOf<Box>();
    EXPECT_EQ(t.name, "Box");
    EXPECT_EQ(t.fullName, "ReflectSample.Box");
    // Types are compared by address, which works because each has a single TypeInfo in the
    // registry.
    EXPECT_EQ(t.base, &TypeOf<Node>());
    // IsA accepts a registered interface as well as a base class, and it holds in one direction
    // only: a Box is a Node, but a Node is not a Box.
    EXPECT_TRUE(t.IsA(TypeOf<Shape>()));
    EXPECT_TRUE(t.DerivesFrom(TypeOf<Node>()));
    EXPECT_FALSE(TypeOf<Node>().IsA(t));
    EXPECT_TRUE(TypeOf<Shape>().isAbstract);
    EXPECT_FALSE(TypeOf<Shape>().factory);

    std::vector<std::string> names;
    for (auto f : t.AllFields()) names.push_back(f->name);
    // Own fields in declaration order (statics among them), then the base's.
    EXPECT_EQ(names, (std::vector<std::string>{"width", "height", "label", "grid", "list", "color", "small",
                                               "notColumn", "counter", "id", "next"}));
    EXPECT_EQ(Registry::Instance().Find("ReflectSample.Box"), &t);
    EXPECT_EQ(Registry::Instance().Find("ReflectSample.Missing"), nullptr);
}

TEST(Reflect, FieldKindsFlagsAndAttributes) {
    const TypeInfo& t = TypeOf<Box>();
    struct Row {
        const char* field;
        Kind kind;
        const char* name;
        bool readOnly;
    };
    // The wrappers do not show in the kind: an optional string is reported as String and a shared
    // pointer to Node as Object with the name Node.
    for (const Row& r : {Row{"width", Kind::Double, "Double", true}, Row{"label", Kind::String, "String", true},
                         Row{"grid", Kind::Array, "Int32[][]", true}, Row{"list", Kind::List, "List`1", true},
                         Row{"color", Kind::Enum, "Color", true}, Row{"small", Kind::UInt16, "UInt16", true},
                         Row{"notColumn", Kind::Int32, "Int32", false}, Row{"next", Kind::Object, "Node", true}}) {
        const FieldInfo* f = t.FindField(r.field);
        ASSERT_NE(f, nullptr) << r.field;
        EXPECT_EQ(f->type->kind, r.kind) << r.field;
        EXPECT_EQ(f->type->name, r.name) << r.field;
        EXPECT_EQ(f->IsReadOnly(), r.readOnly) << r.field;
    }
    // grid is a vector of vectors, so two steps through element lead from Int32[][] to Int32.
    EXPECT_EQ(t.FindField("grid")->type->element->element->kind, Kind::Int32);
    EXPECT_EQ(t.FindField("next")->type->ObjectType(), &TypeOf<Node>());
    EXPECT_TRUE(t.FindField("next")->IsSaved());
    EXPECT_TRUE(t.FindField("counter")->IsStatic());
    ASSERT_NE(t.FindField("width")->GetAttribute<Note>(), nullptr);
    EXPECT_EQ(t.FindField("width")->GetAttribute<Note>()->text, "how wide");
    EXPECT_EQ(t.FindField("height")->GetAttribute<Note>(), nullptr);
    const EnumInfo* e = t.FindField("color")->type->enumInfo;
    EXPECT_EQ(e->width, 2);
    EXPECT_TRUE(e->isFlags);
}

TEST(Reflect, ReadAndWriteThroughValues) {
    ObjectRef obj = TypeOf<Box>().Create();
    ASSERT_TRUE(obj);
    const TypeInfo& t = TypeOf<Box>();
    EXPECT_TRUE(t.FindField("id")->Set(obj, Value::Int(42)));  // a base field through the derived object
    EXPECT_TRUE(t.FindField("label")->Set(obj, Value::String("hi")));
    EXPECT_TRUE(t.FindField("grid")->Set(obj, Value::Seq({Value::Seq({Value::Int(1), Value::Int(2)}), Value::Seq({})})));
    // A uint16_t holds at most 65535, so 70000 is refused rather than wrapped to 4464. The next
    // line checks that the limit itself is accepted.
    EXPECT_FALSE(t.FindField("small")->Set(obj, Value::Int(70000)));  // out of range: refused, unchanged
    EXPECT_TRUE(t.FindField("small")->Set(obj, Value::Int(65535)));
    auto box = obj.Cast<Box>();
    EXPECT_EQ(box->id, 42);
    EXPECT_EQ(box->label, "hi");
    EXPECT_EQ(box->grid, (std::vector<std::vector<int>>{{1, 2}, {}}));
    EXPECT_EQ(box->small, 65535);
    // A default Value is null, and setting it clears the optional instead of storing an empty
    // string.
    EXPECT_TRUE(t.FindField("label")->Set(obj, Value()));
    EXPECT_FALSE(box->label.has_value());  // null apart from empty

    // An object field takes any object of its type or a derived one; a base object is refused.
    EXPECT_TRUE(t.FindField("next")->Set(obj, Value::Object(obj)));
    // The stored pointer has the base type, so box is converted to Node before the addresses are
    // compared.
    EXPECT_EQ(box->next.get(), static_cast<Node*>(box.get()));
    ObjectRef node = TypeOf<Node>().Create();
    auto boxField = TypeOf<Box>().FindField("width");
    // width belongs to Box and the object is a plain Node, so the read gives null and the write is
    // refused.
    EXPECT_TRUE(boxField->Get(node).IsNull());
    EXPECT_FALSE(boxField->Set(node, Value::Double(1)));

    // The runtime type is found from a base pointer.
    std::shared_ptr<Node> asNode = box;
    Value v = Codec<std::shared_ptr<Node>>::Get(asNode);
    EXPECT_EQ(v.AsObject().type, &t);
    EXPECT_TRUE(v.AsObject().SameObject(obj));
    // A static field needs no object, so an empty reference is enough.
    EXPECT_EQ(t.FindField("counter")->Get({}).AsInt(), 5);
    // Without this reset the box would hold a shared pointer to itself, its use count would never
    // reach zero and it would leak.
    box->next.reset();  // the box pointed at itself
}

TEST(Reflect, ConstructorsMethodsAndGenerics) {
    const TypeInfo& t = TypeOf<Box>();
    const ConstructorInfo* c = t.FindConstructor({Kind::Double, Kind::Double});
    ASSERT_NE(c, nullptr);
    // The constructor is looked up by its declared kinds, but the arguments are converted when it
    // is invoked: the integer 4 becomes the double height 4. A string does not convert, and the
    // call then returns an empty reference.
    Value args[] = {Value::Double(3), Value::Int(4)};
    ObjectRef made = c->invoke(args);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.Cast<Box>()->height, 4);
    Value bad[] = {Value::String("x"), Value::Int(4)};
    EXPECT_FALSE(c->invoke(bad));
    EXPECT_EQ(t.FindConstructor({Kind::Int32}), nullptr);

    auto area = t.FindMethod("Area")->invoke(made.As(t), {});
    EXPECT_EQ(area->AsDouble(), 12);
    Value k[] = {Value::Double(2)};
    // The object was made with width 3 and height 4, so Area gave 12 and Scale by 2 now gives 6.
    // Leaving out the argument gives nullopt.
    EXPECT_EQ(t.FindMethod("Scale")->invoke(made.As(t), k)->AsDouble(), 6);
    EXPECT_EQ(t.FindMethod("Scale")->invoke(made.As(t), {}), std::nullopt);

    const TypeInfo* g = TypeOf<IntHolder>().NearestGeneric();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, &TypeOf<Holder<int>>());
    EXPECT_EQ(g->genericArguments.at(0)->kind, Kind::Int32);
    EXPECT_EQ(TypeOf<IntHolder>().FindField("value")->type->kind, Kind::Int32);
}

TEST(Reflect, EnumParse) {
    const EnumInfo& e = EnumOf<Color>();
    struct Row {
        const char* text;
        std::optional<int64_t> value;
    };
    // Names are case-sensitive, may have spaces around them and combine by OR: "Green , Blue" is 2
    // | 4 = 6. Plain numbers are accepted even when they match no member, such as -2, with at most
    // one sign. An empty text or an empty part after a comma fails the whole parse.
    for (const Row& r : {Row{"Red", 1}, Row{"Red,Blue", 5}, Row{"Green , Blue", 6}, Row{"7", 7}, Row{"-2", -2},
                         Row{"red", std::nullopt}, Row{"Red,", std::nullopt}, Row{"", std::nullopt},
                         Row{"1x", std::nullopt}, Row{" +7 ", 7}, Row{"+-2", std::nullopt}, Row{"-+2", std::nullopt}}) {
        EXPECT_EQ(e.Parse(r.text), r.value) << r.text;
    }
    EXPECT_EQ(*e.NameOf(4), "Blue");
    // NameOf looks for a single member, so 3 has no name even though it is Red and Green combined.
    EXPECT_EQ(e.NameOf(3), nullptr);
}

TEST(Reflect, SequencesDefinedAboveTheLayer) {
    // Registered when the test binary loaded, before anything asked for it.
    const TypeInfo* t = Registry::Instance().Find("ReflectSample.WithView");
    ASSERT_NE(t, nullptr);
    const FieldInfo* f = t->FindField("nested");
    EXPECT_EQ(f->type->kind, Kind::ReadonlyArray);
    EXPECT_EQ(f->type->element->kind, Kind::ReadonlyArray);
    EXPECT_EQ(f->type->element->element->kind, Kind::Int32);
    ObjectRef obj = t->Create();
    // A new object has a view with no items pointer, which reads as null and not as an empty
    // sequence.
    EXPECT_TRUE(f->Get(obj).IsNull());
    ASSERT_TRUE(f->Set(obj, Value::Seq({Value::Seq({Value::Int(9)})})));
    auto w = obj.Cast<WithView>();
    // Checks the stored data directly through both layers of views; the next line reads the same 9
    // back through the registry.
    EXPECT_EQ((*(*w->nested.items)[0].items)[0], 9);
    EXPECT_EQ(f->Get(obj).AsSequence()[0].AsSequence()[0].AsInt(), 9);
}
