#pragma once
// The Java bridge the engine offers on Android: classes by name, object handles, static and
// instance calls, static fields, instance fields. On this machine it is a registry of stand-in classes, empty by
// default: every class lookup fails with a Java-style "class not found" error, so native calls
// fail as they do off Android. Tests install classes whose methods are handlers (JavaFake.h).
//
//   JavaObject activity = JavaClass(Java::kPlayerClass).GetStatic<JavaObject>(Java::kCurrentActivityField);
//   bool ok = activity.Call<bool>("isSupportExit");
//   activity.Call("notifyNative", JavaArg::BoxedInt(101), "x");
//   int code = info.Get<int>("versionCode");
//
// Return types: void, bool, int, JavaText (a Java String, null possible) and JavaObject. A
// failure (missing class, method or field, a null object, a thrown Java error) throws
// JavaException.
// Main thread, as the engine's bridge.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Platform {

namespace Java {
// The engine's player class and its static field holding the app's current activity.
inline constexpr const char* kPlayerClass = "com.orvane.engine.OrvanePlayerActivity";
inline constexpr const char* kCurrentActivityField = "currentActivity";
}  // namespace Java

// A Java throwable as the bridge reports it; what() is "<java class>: <message>".
class JavaException : public std::runtime_error {
public:
    JavaException(std::string javaClass, std::string message);
    const std::string& javaClass() const { return javaClass_; }
    const std::string& message() const { return message_; }

private:
    std::string javaClass_;
    std::string message_;
};

// A Java String: null is nullopt.
using JavaText = std::optional<std::string>;

// A handle to a Java object; default-made it is null.
class JavaObject {
public:
    JavaObject() = default;
    JavaObject(std::string className, uint64_t id) : class_(std::move(className)), id_(id) {}
    explicit operator bool() const { return id_ != 0; }
    const std::string& className() const { return class_; }
    uint64_t id() const { return id_; }
    friend bool operator==(const JavaObject& a, const JavaObject& b) { return a.id_ == b.id_; }

    template <typename R = void, typename... A>
    R Call(const std::string& method, A&&... args) const;
    // Instance fields. R: int or JavaObject; a write takes an object (null possible).
    template <typename R>
    R Get(const std::string& field) const;
    void Set(const std::string& field, const JavaObject& value) const;

private:
    std::string class_;
    uint64_t id_ = 0;
};

// One call argument: a String (null possible), a boxed java.lang.Integer, a plain int, or a String[].
struct JavaArg {
    enum class Kind { Text, Integer, Int, TextArray };
    Kind kind = Kind::Text;
    JavaText text;
    int32_t integer = 0;
    std::vector<std::string> texts;

    JavaArg(std::string value) : text(std::move(value)) {}
    JavaArg(const char* value) : text(value ? JavaText(value) : std::nullopt) {}
    JavaArg(JavaText value) : text(std::move(value)) {}
    JavaArg(std::nullptr_t) {}
    JavaArg(std::vector<std::string> values) : kind(Kind::TextArray), texts(std::move(values)) {}
    static JavaArg BoxedInt(int32_t value) {
        JavaArg a(nullptr);
        a.kind = Kind::Integer;
        a.integer = value;
        return a;
    }
    static JavaArg Int(int32_t value) {
        JavaArg a = BoxedInt(value);
        a.kind = Kind::Int;
        return a;
    }
    // The type descriptor: "Ljava/lang/String;", "Ljava/lang/Integer;", "I", "[Ljava/lang/String;".
    std::string Descriptor() const;
    // The value as a test reads it: the text, "null", the decimal integer, or "[a, b]".
    std::string ValueText() const;
    friend bool operator==(const JavaArg& a, const JavaArg& b) {
        return a.kind == b.kind && a.text == b.text && a.integer == b.integer && a.texts == b.texts;
    }
};
using JavaArgs = std::vector<JavaArg>;

// What a stand-in method or field answers: nothing (also a Java null), a boolean, an int, a String
// or an object.
class JavaValue {
public:
    enum class Kind { Null, Bool, Int, Text, Object };
    JavaValue() = default;
    JavaValue(std::nullptr_t) {}
    JavaValue(bool value) : kind_(Kind::Bool), bool_(value) {}
    JavaValue(int32_t value) : kind_(Kind::Int), int_(value) {}
    JavaValue(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
    JavaValue(const char* value) : JavaValue(std::string(value)) {}
    JavaValue(JavaObject value) : kind_(value ? Kind::Object : Kind::Null), object_(std::move(value)) {}
    Kind kind() const { return kind_; }
    bool boolean() const { return bool_; }
    int32_t integer() const { return int_; }
    const std::string& text() const { return text_; }
    const JavaObject& object() const { return object_; }

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    int32_t int_ = 0;
    std::string text_;
    JavaObject object_;
};

// A class by name; throws JavaException "java.lang.ClassNotFoundException: <name>" when absent.
class JavaClass {
public:
    explicit JavaClass(std::string name);
    const std::string& name() const { return name_; }

    template <typename R = void, typename... A>
    R CallStatic(const std::string& method, A&&... args) const;
    // R: JavaObject, JavaText or bool.
    template <typename R>
    R GetStatic(const std::string& field) const;

private:
    std::string name_;
};

// The registry of stand-in classes behind the bridge. Thread-safe; handlers run without its lock
// held, so they may call the bridge again.
class JavaBridge {
public:
    enum class Returns { Void, Bool, Int, Text, Object };
    // Gets the call's arguments; answers a value or throws (a JavaException is the Java error
    // the caller sees; any other exception becomes a java.lang.RuntimeException).
    using Handler = std::function<JavaValue(const JavaArgs& args)>;

    // One bridge access, in the order made. `signature` is the JNI form, e.g. "(Ljava/lang/String;)Z";
    // a field access has the field's type descriptor, a write the value written in `value`.
    struct Call {
        enum class Kind { Static, Instance, StaticField, Field, FieldWrite };
        Kind kind;
        std::string className;
        std::string member;
        std::string signature;
        JavaArgs args;
        JavaValue value;
    };

    // Defines the class when absent; members replace earlier ones of the same name.
    static void DefineClass(const std::string& name);
    static void DefineStatic(const std::string& className, const std::string& method, Handler handler);
    static void DefineMethod(const std::string& className, const std::string& method, Handler handler);
    static void DefineStaticField(const std::string& className, const std::string& field, JavaValue value);
    // An instance field of every object of the class, with its first value (its type is the
    // value's kind; a null value makes an object field).
    static void DefineField(const std::string& className, const std::string& field, JavaValue value);
    // One object's own value of a defined field.
    static void SetFieldValue(const JavaObject& target, const std::string& field, JavaValue value);
    // A new object of a defined class (throws ClassNotFoundException otherwise).
    static JavaObject NewObject(const std::string& className);
    static bool HasClass(const std::string& name);
    // Every class gone (the bridge absent again) and the call log emptied.
    static void Clear();
    static std::vector<Call> Calls();
    static void ClearCalls();

    // The bridge side of JavaObject::Call, JavaClass::CallStatic and GetStatic.
    static JavaValue Invoke(const JavaObject& target, const std::string& method, Returns returns, JavaArgs args);
    static JavaValue InvokeStatic(const std::string& className, const std::string& method, Returns returns, JavaArgs args);
    static JavaValue ReadStatic(const std::string& className, const std::string& field, Returns type);
    // The bridge side of JavaObject::Get and Set.
    static JavaValue ReadField(const JavaObject& target, const std::string& field, Returns type);
    static void WriteField(const JavaObject& target, const std::string& field, const JavaObject& value);

    template <typename R>
    static constexpr Returns ReturnsOf() {
        if constexpr (std::is_void_v<R>) return Returns::Void;
        else if constexpr (std::is_same_v<R, bool>) return Returns::Bool;
        else if constexpr (std::is_same_v<R, int>) return Returns::Int;
        else if constexpr (std::is_same_v<R, JavaText>) return Returns::Text;
        else {
            static_assert(std::is_same_v<R, JavaObject>, "Java calls answer void, bool, int, JavaText or JavaObject");
            return Returns::Object;
        }
    }
    template <typename R>
    static R As(const JavaValue& value) {
        if constexpr (std::is_void_v<R>) return;
        else if constexpr (std::is_same_v<R, bool>) return value.boolean();
        else if constexpr (std::is_same_v<R, int>) return value.integer();
        else if constexpr (std::is_same_v<R, JavaText>)
            return value.kind() == JavaValue::Kind::Text ? JavaText(value.text()) : std::nullopt;
        else return value.object();
    }
};

template <typename R, typename... A>
R JavaObject::Call(const std::string& method, A&&... args) const {
    return JavaBridge::As<R>(
        JavaBridge::Invoke(*this, method, JavaBridge::ReturnsOf<R>(), JavaArgs{JavaArg(std::forward<A>(args))...}));
}

template <typename R>
R JavaObject::Get(const std::string& field) const {
    static_assert(std::is_same_v<R, int> || std::is_same_v<R, JavaObject>, "instance fields read int or JavaObject");
    return JavaBridge::As<R>(JavaBridge::ReadField(*this, field, JavaBridge::ReturnsOf<R>()));
}

inline void JavaObject::Set(const std::string& field, const JavaObject& value) const {
    JavaBridge::WriteField(*this, field, value);
}

template <typename R, typename... A>
R JavaClass::CallStatic(const std::string& method, A&&... args) const {
    return JavaBridge::As<R>(
        JavaBridge::InvokeStatic(name_, method, JavaBridge::ReturnsOf<R>(), JavaArgs{JavaArg(std::forward<A>(args))...}));
}

template <typename R>
R JavaClass::GetStatic(const std::string& field) const {
    return JavaBridge::As<R>(JavaBridge::ReadStatic(name_, field, JavaBridge::ReturnsOf<R>()));
}

}  // namespace Platform
