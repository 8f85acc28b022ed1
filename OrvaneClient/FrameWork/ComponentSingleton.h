#pragma once
// A UI behaviour held once per type. Instance never creates; InitSingleton makes or adopts it.
// INSTANCE (a Ref: a destroyed singleton reads as none) and LIST are per closed type T.
#include <vector>

#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/UIBehaviour.h"

namespace OrvaneClient {

template <typename T>
class ComponentSingleton : public Platform::UIBehaviour {
public:
    static inline Platform::Ref<T> INSTANCE;
    static inline std::vector<Platform::Ref<T>> LIST;

    static Platform::Ref<T> Instance() { return INSTANCE; }

    // The T already on obj becomes INSTANCE without Init; else a new T is added, becomes
    // INSTANCE, gets Init() and joins LIST.
    static void InitSingleton(const Platform::Ref<Platform::SceneObject>& obj) {
        INSTANCE = obj->template GetComponent<T>();
        if (INSTANCE) return;
        Adopt(obj->template AddComponent<T>());
    }
    // Nothing when INSTANCE exists; else a new object named after T (kept across scene changes
    // when asked) whose T becomes INSTANCE, gets Init() and joins LIST.
    static void InitSingleton(bool bDontDestroyOnLoad) {
        if (INSTANCE) return;
        auto obj = Platform::SceneObject::Create(ShortTypeName<T>());
        if (bDontDestroyOnLoad) Platform::DontDestroyOnLoad(obj);
        Adopt(obj->template GetOrAddComponent<T>());
    }
    static void ResetData() {
        auto members = LIST;
        for (const auto& m : members)
            if (m) m->DoResetData();
    }

    virtual void DoResetData() = 0;
    virtual void Init() = 0;

protected:
    // The destroyed singleton leaves LIST; INSTANCE is not cleared (it reads as none by itself).
    void OnDestroy() override {
        std::erase_if(LIST, [this](const Platform::Ref<T>& m) { return !m || m.get() == static_cast<T*>(this); });
    }

private:
    static void Adopt(const Platform::Ref<T>& made) {
        INSTANCE = made;
        if (!made) return;
        made->Init();
        LIST.push_back(made);
    }
};

}  // namespace OrvaneClient
