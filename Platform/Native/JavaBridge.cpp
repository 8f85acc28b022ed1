/*
 * Answers Java-style calls and field accesses from a registry of classes held in memory. The
 * Define methods fill the registry; the Invoke, Read and Write methods look a class up by name,
 * log the access, then find the member and check its value against the type the caller asked for.
 * Failures surface as a JavaException carrying the Java error's class name. One mutex guards
 * classes, per-object field values and the call log, and it is released before a handler runs. A
 * class must be defined before it is used, since an unknown name throws and leaves no log entry.
 */
#include "Platform/Native/JavaBridge.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Platform {

namespace {

// Members are keyed by name alone, so a class has no overloads: defining a method again with other
// arguments replaces the first. Statics and instance methods are separate tables and may share a
// name.
struct ClassDef {
    std::map<std::string, JavaBridge::Handler> statics;
    std::map<std::string, JavaBridge::Handler> methods;
    std::map<std::string, JavaValue> fields;
    std::map<std::string, JavaValue> instanceFields;  // the first value of every object's field
};

struct Registry {
    std::mutex lock;
    std::map<std::string, ClassDef> classes;
    // Keyed by object id, then field name. An object gets an entry only once a value is set for
    // it; until then it reads the class's first value.
    std::map<uint64_t, std::map<std::string, JavaValue>> objectFields;  // values written since
    std::vector<JavaBridge::Call> calls;
    // Starts at 1 because id 0 marks a null handle. It is atomic since NewObject advances it
    // without taking the lock.
    std::atomic<uint64_t> nextId{1};

    static Registry& Get() {
        static Registry r;
        return r;
    }
};

std::string Descriptor(JavaBridge::Returns r) {
    switch (r) {
        case JavaBridge::Returns::Void: return "V";
        case JavaBridge::Returns::Bool: return "Z";
        case JavaBridge::Returns::Int: return "I";
        case JavaBridge::Returns::Text: return "Ljava/lang/String;";
        case JavaBridge::Returns::Object: return "Ljava/lang/Object;";
    }
    return "V";
}

// The arguments "x" and BoxedInt(5) with a Bool return give
// "(Ljava/lang/String;Ljava/lang/Integer;)Z". The text goes into the call log and error messages;
// it plays no part in finding the method.
std::string Signature(const JavaArgs& args, JavaBridge::Returns returns) {
    std::string s = "(";
    for (const auto& a : args) s += a.Descriptor();
    return s + ")" + Descriptor(returns);
}

// "Lcom/x/Y;" as the JNI errors print a class.
std::string ClassDescriptor(const std::string& name) {
    std::string s = "L" + name + ";";
    for (char& c : s)
        if (c == '.') c = '/';
    return s;
}

[[noreturn]] void NoClass(const std::string& name) { throw JavaException("java.lang.ClassNotFoundException", name); }

// Whether the answer fits the return type the caller asked for (a method of another return type
// is another method in Java).
bool Fits(const JavaValue& v, JavaBridge::Returns r) {
    // Kinds must match exactly, with no conversion: an Int answer does not fit Bool. Null fits
    // Text and Object but not Bool or Int, as Java primitives cannot be null. Void accepts any
    // answer, so field reads have to rule it out themselves.
    switch (r) {
        case JavaBridge::Returns::Void: return true;
        case JavaBridge::Returns::Bool: return v.kind() == JavaValue::Kind::Bool;
        case JavaBridge::Returns::Int: return v.kind() == JavaValue::Kind::Int;
        case JavaBridge::Returns::Text: return v.kind() == JavaValue::Kind::Text || v.kind() == JavaValue::Kind::Null;
        case JavaBridge::Returns::Object: return v.kind() == JavaValue::Kind::Object || v.kind() == JavaValue::Kind::Null;
    }
    return false;
}

JavaValue Run(const JavaBridge::Handler& handler, const JavaArgs& args) {
    try {
        return handler(args);
    } catch (const JavaException&) {
        throw;
    } catch (const std::exception& e) {
        throw JavaException("java.lang.RuntimeException", e.what());
    }
}

JavaValue Dispatch(JavaBridge::Call::Kind kind, const std::string& className, const std::string& method,
                   JavaBridge::Returns returns, JavaArgs args) {
    auto& r = Registry::Get();
    const std::string signature = Signature(args, returns);
    const bool isStatic = kind == JavaBridge::Call::Kind::Static;
    // Copied out under the lock and run after it is released. The copy stays valid even if the
    // handler redefines its own method or clears the registry.
    JavaBridge::Handler handler;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto c = r.classes.find(className);
        if (c == r.classes.end()) NoClass(className);
        // Logged before the method lookup, so a call to a missing method still shows in Calls. The
        // arguments are copied here because the handler needs them afterwards.
        r.calls.push_back({kind, className, method, signature, args, {}});
        auto& table = isStatic ? c->second.statics : c->second.methods;
        auto m = table.find(method);
        if (m != table.end()) handler = m->second;
    }
    auto missing = [&] {
        return JavaException("java.lang.NoSuchMethodError", std::string(isStatic ? "no static method" : "no method") +
                                                                " with name='" + method + "' signature='" + signature +
                                                                "' in class " + ClassDescriptor(className));
    };
    if (!handler) throw missing();
    JavaValue answer = Run(handler, args);
    // The type can be checked only once the handler has answered, so its side effects stand even
    // when the caller gets NoSuchMethodError.
    if (!Fits(answer, returns)) throw missing();
    return answer;
}

}  // namespace

// The base is initialised first and builds what() from the still intact strings; the members may
// then take them by move.
JavaException::JavaException(std::string javaClass, std::string message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)), message_(std::move(message)) {}

// Boxed and plain ints differ here, "Ljava/lang/Integer;" against "I", so the logged signature
// shows which one the caller passed.
std::string JavaArg::Descriptor() const {
    switch (kind) {
        case Kind::Text: return "Ljava/lang/String;";
        case Kind::Integer: return "Ljava/lang/Integer;";
        case Kind::Int: return "I";
        case Kind::TextArray: return "[Ljava/lang/String;";
    }
    return "";
}

std::string JavaArg::ValueText() const {
    switch (kind) {
        // A null String and the text "null" read the same here; compare the text field to tell
        // them apart.
        case Kind::Text: return text ? *text : "null";
        case Kind::Integer:
        case Kind::Int: return std::to_string(integer);
        case Kind::TextArray: {
            std::string s = "[";
            // The separator goes before each element but the first: {"a", "b"} gives "[a, b]" and
            // an empty array "[]".
            for (size_t i = 0; i < texts.size(); ++i) s += (i ? ", " : "") + texts[i];
            return s + "]";
        }
    }
    return "";
}

JavaClass::JavaClass(std::string name) : name_(std::move(name)) {
    // Checks name_, since the parameter has already been moved from. Later calls look the class up
    // again, as Clear may have removed it in between.
    if (!JavaBridge::HasClass(name_)) NoClass(name_);
}

void JavaBridge::DefineClass(const std::string& name) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    // Indexing inserts an empty class when the name is absent and leaves an existing one with its
    // members. The other Define methods rely on the same, so they need no DefineClass first.
    r.classes[name];
}

void JavaBridge::DefineStatic(const std::string& className, const std::string& method, Handler handler) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes[className].statics[method] = std::move(handler);
}

void JavaBridge::DefineMethod(const std::string& className, const std::string& method, Handler handler) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes[className].methods[method] = std::move(handler);
}

void JavaBridge::DefineStaticField(const std::string& className, const std::string& field, JavaValue value) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes[className].fields[field] = std::move(value);
}

void JavaBridge::DefineField(const std::string& className, const std::string& field, JavaValue value) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    // Read at each access, so objects made earlier see a new first value too, unless they have a
    // value of their own.
    r.classes[className].instanceFields[field] = std::move(value);
}

void JavaBridge::SetFieldValue(const JavaObject& target, const std::string& field, JavaValue value) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    // Stored by id without consulting the class and without a log entry. ReadField uses it only if
    // the class declares the field.
    r.objectFields[target.id()][field] = std::move(value);
}

JavaObject JavaBridge::NewObject(const std::string& className) {
    if (!HasClass(className)) NoClass(className);
    // Ids are not restarted by Clear, so a handle kept from before cannot pick up the field values
    // of a newer object.
    return JavaObject(className, Registry::Get().nextId++);
}

bool JavaBridge::HasClass(const std::string& name) {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes.count(name) > 0;
}

void JavaBridge::Clear() {
    auto& r = Registry::Get();
    // Declared before the guard, so it is destroyed after the guard unlocks. Destroying a handler
    // can run destructors of what it captured, and one that called the bridge under the lock would
    // deadlock.
    std::map<std::string, ClassDef> gone;  // handlers are released outside the lock
    std::lock_guard<std::mutex> guard(r.lock);
    gone.swap(r.classes);
    r.objectFields.clear();
    r.calls.clear();
}

std::vector<JavaBridge::Call> JavaBridge::Calls() {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.calls;
}

void JavaBridge::ClearCalls() {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    r.calls.clear();
}

JavaValue JavaBridge::Invoke(const JavaObject& target, const std::string& method, Returns returns, JavaArgs args) {
    // Checked before Dispatch, so a call on null is not logged and is reported as a null pointer,
    // not as a missing class.
    if (!target)
        throw JavaException("java.lang.NullPointerException",
                            "Attempt to invoke method '" + method + "' on a null object reference");
    return Dispatch(Call::Kind::Instance, target.className(), method, returns, std::move(args));
}

JavaValue JavaBridge::InvokeStatic(const std::string& className, const std::string& method, Returns returns, JavaArgs args) {
    return Dispatch(Call::Kind::Static, className, method, returns, std::move(args));
}

JavaValue JavaBridge::ReadStatic(const std::string& className, const std::string& field, Returns type) {
    auto& r = Registry::Get();
    std::optional<JavaValue> value;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto c = r.classes.find(className);
        if (c == r.classes.end()) NoClass(className);
        r.calls.push_back({Call::Kind::StaticField, className, field, Descriptor(type), {}, {}});
        auto f = c->second.fields.find(field);
        if (f != c->second.fields.end()) value = f->second;
    }
    // Void needs its own test because Fits accepts any value for it. An Int field read as Bool
    // fails like an absent one, with "Z" as the type in the message.
    if (!value || !Fits(*value, type) || type == Returns::Void)
        throw JavaException("java.lang.NoSuchFieldError", "no \"" + Descriptor(type) + "\" field \"" + field +
                                                              "\" in class \"" + ClassDescriptor(className) + "\"");
    return *value;
}

namespace {

[[noreturn]] void NoField(const std::string& className, const std::string& field, JavaBridge::Returns type) {
    throw JavaException("java.lang.NoSuchFieldError", "no \"" + Descriptor(type) + "\" field \"" + field +
                                                          "\" in class \"" + ClassDescriptor(className) + "\"");
}

// Runs ahead of the class lookup, because a default-made handle has an empty class name and would
// otherwise be reported as a missing class.
void NullTarget(const JavaObject& target, const std::string& field, const char* access) {
    if (!target)
        throw JavaException("java.lang.NullPointerException",
                            std::string("Attempt to ") + access + " field '" + field + "' on a null object reference");
}

}  // namespace

JavaValue JavaBridge::ReadField(const JavaObject& target, const std::string& field, Returns type) {
    NullTarget(target, field, "read from");
    auto& r = Registry::Get();
    std::optional<JavaValue> value;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto c = r.classes.find(target.className());
        if (c == r.classes.end()) NoClass(target.className());
        r.calls.push_back({Call::Kind::Field, target.className(), field, Descriptor(type), {}, {}});
        auto declared = c->second.instanceFields.find(field);
        // The object's own value counts only for a declared field. With a first value of 1 and 7
        // set on one object, that object reads 7 and the others read 1.
        if (declared != c->second.instanceFields.end()) {
            value = declared->second;
            auto own = r.objectFields.find(target.id());
            if (own != r.objectFields.end() && own->second.count(field)) value = own->second.at(field);
        }
    }
    if (!value || !Fits(*value, type) || type == Returns::Void) NoField(target.className(), field, type);
    return *value;
}

void JavaBridge::WriteField(const JavaObject& target, const std::string& field, const JavaObject& value) {
    NullTarget(target, field, "write to");
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> guard(r.lock);
    auto c = r.classes.find(target.className());
    if (c == r.classes.end()) NoClass(target.className());
    // Logged before the field is checked, so a refused write appears in Calls as well.
    r.calls.push_back({Call::Kind::FieldWrite, target.className(), field, Descriptor(Returns::Object), {}, value});
    auto declared = c->second.instanceFields.find(field);
    // Only an object field takes an object.
    if (declared == c->second.instanceFields.end() || !Fits(declared->second, Returns::Object))
        NoField(target.className(), field, Returns::Object);
    // Only this object's value changes; the class's first value stays. A null object is stored as
    // kind Null, which still fits Object and reads back as a null handle.
    r.objectFields[target.id()][field] = JavaValue(value);
}

}  // namespace Platform
