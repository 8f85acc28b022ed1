#pragma once
// Tests: stand-in Java classes for the bridge, the call log, and native answers as messages.
//
//   JavaFake java;                                         // the bridge is empty again afterwards
//   java.Activity("com.game.Main")
//       .Method("isSupportExit", JavaFake::Answer(true))
//       .Method("login", [&](const JavaArgs&) { JavaFake::SendMessage("(vornsdk_callback)", "OnAndroidResult", "{...}"); return JavaValue(); });
//   java.Class("com.x.Sdk").Static("getInstance", ...);
//   java.Class("android.content.pm.PackageInfo").Field("versionCode", JavaValue(42));
//   java.Calls();                                           // every access, in order
#include <string>
#include <utility>
#include <vector>

#include "Platform/Native/JavaBridge.h"
#include "Platform/Scene/Messages.h"

namespace Platform {

class JavaFake {
public:
    using Handler = JavaBridge::Handler;

    JavaFake() { JavaBridge::Clear(); }
    ~JavaFake() { JavaBridge::Clear(); }
    JavaFake(const JavaFake&) = delete;
    JavaFake& operator=(const JavaFake&) = delete;

    class ClassBuilder {
    public:
        explicit ClassBuilder(std::string name) : name_(std::move(name)) { JavaBridge::DefineClass(name_); }
        ClassBuilder& Static(const std::string& method, Handler h) {
            JavaBridge::DefineStatic(name_, method, std::move(h));
            return *this;
        }
        ClassBuilder& Method(const std::string& method, Handler h) {
            JavaBridge::DefineMethod(name_, method, std::move(h));
            return *this;
        }
        ClassBuilder& StaticField(const std::string& field, JavaValue value) {
            JavaBridge::DefineStaticField(name_, field, std::move(value));
            return *this;
        }
        // An instance field every object of the class has, with its first value.
        ClassBuilder& Field(const std::string& field, JavaValue value) {
            JavaBridge::DefineField(name_, field, std::move(value));
            return *this;
        }
        JavaObject NewObject() const { return JavaBridge::NewObject(name_); }
        const std::string& name() const { return name_; }

    private:
        std::string name_;
    };

    ClassBuilder Class(const std::string& name) { return ClassBuilder(name); }

    // The activity class, with one object of it in the engine player's current-activity field.
    ClassBuilder Activity(const std::string& className) {
        ClassBuilder activity(className);
        Class(Java::kPlayerClass).StaticField(Java::kCurrentActivityField, activity.NewObject());
        return activity;
    }

    // A handler answering `value` to any arguments.
    static Handler Answer(JavaValue value) {
        return [value](const JavaArgs&) { return value; };
    }
    // A handler throwing a Java error.
    static Handler Throw(std::string javaClass, std::string message) {
        return [javaClass, message](const JavaArgs&) -> JavaValue { throw JavaException(javaClass, message); };
    }

    // One object's own value of a field its class defines.
    static void SetField(const JavaObject& target, const std::string& field, JavaValue value) {
        JavaBridge::SetFieldValue(target, field, std::move(value));
    }

    std::vector<JavaBridge::Call> Calls() const { return JavaBridge::Calls(); }
    // Every access as "member signature [args]", in order.
    std::vector<std::string> Described() const {
        std::vector<std::string> out;
        for (const auto& c : JavaBridge::Calls()) {
            std::string args;
            for (const auto& a : c.args) args += (args.empty() ? "" : ", ") + a.ValueText();
            out.push_back(c.member + c.signature + " [" + args + "]");
        }
        return out;
    }
    // The names of the members reached, in order.
    std::vector<std::string> Members() const {
        std::vector<std::string> names;
        for (const auto& c : JavaBridge::Calls()) names.push_back(c.member);
        return names;
    }
    void ClearCalls() { JavaBridge::ClearCalls(); }

    // The native side answering: a text message to the named scene object, from any thread,
    // delivered on the main thread.
    static void SendMessage(const std::string& objectName, const std::string& method, const std::string& text) {
        Messages::ToObject(objectName, method, text);
    }
};

}  // namespace Platform
