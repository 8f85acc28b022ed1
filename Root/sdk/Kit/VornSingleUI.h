#pragma once
// The base of every SDK screen and service object: one instance per class, made on first use
// under the SDK canvas (VornUI) and absent again once its object is destroyed. Main thread.
//
// The creation hook (Awake) keeps the first instance, marks it to survive scene changes and runs
// InitData; a second object of the class is destroyed at once. Screens that look up their
// children override Awake and are registered by Instance alone.
#include <memory>
#include <string>

#include "Platform/IO/Resources.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/UI/Widgets.h"
#include "Root/sdk/Kit/VornUI.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

template <typename T>
class VornSingleUI : public Platform::Behaviour {
public:
    static inline Platform::Ref<T> m_instance;

    // The one instance, made through VornUI::Init when absent; empty when it cannot be made.
    static Platform::Ref<T> Instance() {
        if (!m_instance) m_instance = VornUI::Init<T>();
        return m_instance;
    }

    // Forgets the instance (when it is this one) and destroys the object at once.
    void DestroySelf() {
        if (m_instance.get() == this) m_instance = {};
        if (auto o = gameObject()) Platform::DestroyNow(o);
    }

    // Puts the sprite at path on image; nothing when the image is null or the sprite is missing.
    void ChangeImageAtPath(const Platform::Ref<Platform::Image>& image, const std::string& path) {
        if (!image) return;
        if (auto sprite = Platform::Resources::LoadSprite(path)) image->sprite = std::move(sprite);
    }

    virtual void Startup() {}

    void Awake() override {
        if (!m_instance) {
            m_instance = Platform::Ref<T>(std::dynamic_pointer_cast<T>(self_.lock()));
            Platform::DontDestroyOnLoad(gameObject());
            InitData();
        } else if (m_instance.get() != this) {
            Platform::DestroyNow(gameObject());
        }
    }

    virtual void InitData() {}

protected:
    // The component C on the child at path; an SDK error line naming the path when it is missing.
    template <typename C>
    Platform::Ref<C> FindChildComponent(const std::string& path) {
        auto child = gameObject()->FindChild(path);
        auto c = child ? child->template GetComponent<C>() : Platform::Ref<C>{};
        if (!c) Log::e(VornUI::ClassName<T>() + ": 界面缺少子物体 " + path);
        return c;
    }
    Platform::Ref<T> Self() { return Platform::Ref<T>(std::dynamic_pointer_cast<T>(self_.lock())); }
};

}  // namespace VornSpace
