#pragma once
// The material side both image widgets share: the names they recognise, what the creation step
// learns from the scene's material, and switching between the normal and the gray material.
#include <memory>
#include <string>

#include "OrvaneBridge/KivGuard.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Object.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneBridge {

struct KivMaterialNames {
    static constexpr const char* Material_PATH = "GameAssets/OrvaneCoreText/Material/Default_UI";
    static constexpr const char* Material_Grey_PATH = "GameAssets/OrvaneCoreText/Material/Default_UI_Gray";
    static constexpr const char* Material_Mask_PATH = "GameAssets/Materials/Default_Mask_Yuan";
    static constexpr const char* Material_Grey_Mask_PATH = "GameAssets/Materials/Default_Mask_Grey_Yuan";
    static constexpr const char* Default_Name = "Default_UI";
    static constexpr const char* Grey_Name = "Default_UI_Gray";
    static constexpr const char* Mask_Name = "Default_Mask_Yuan";
    // The gray mask material's own name, not the last part of its path.
    static constexpr const char* Grey_Mask_Name = "Default_Mask_Yuan_Gey";
};

// W: a widget with material, grayMat, currentMat, m_IsGray and Self() (a Ref of itself).
template <typename W>
struct KivGrayOps {
    static void Awake(W& w) {
        const auto& m = w.material;
        if (!m) {
            Platform::Log::Error(std::string("此控件未设置默认材质球，请检查：") + (w.owner() ? w.owner()->name : std::string()));
            return;
        }
        if ((m->name == W::Default_Name || m->name == W::Mask_Name) && !w.currentMat) w.currentMat = m;
        if ((m->name == W::Grey_Name || m->name == W::Grey_Mask_Name) && !w.grayMat) {
            w.grayMat = m;
            w.m_IsGray = true;
        }
    }

    template <typename Hook>
    static void SetGray(W& w, bool isGray, const Hook& hook) {
        if (isGray == w.m_IsGray) return;
        // Set first: a hook may answer before it returns, and an arriving material is applied
        // only while the state is still the one it was loaded for.
        w.m_IsGray = isGray;
        if (isGray) {
            if (w.grayMat) {
                w.material = w.grayMat;
            } else {
                bool plain = !w.currentMat || w.currentMat->name == W::Default_Name;
                Load(w, plain ? W::Material_Grey_PATH : W::Material_Grey_Mask_PATH, true, hook);
            }
        } else {
            if (w.currentMat) {
                w.material = w.currentMat;
            } else {
                bool plain = !w.grayMat || w.grayMat->name == W::Grey_Name;
                Load(w, plain ? W::Material_PATH : W::Material_Mask_PATH, false, hook);
            }
        }
        w.SetMaterialDirty();
    }

private:
    template <typename Hook>
    static void Load(W& w, const std::string& path, bool gray, const Hook& hook) {
        if (!hook) return;
        auto self = w.Self();
        Guarded("material hook", [&] {
            hook(path, self, [self, gray](const std::shared_ptr<Platform::Object>& asset) {
                W* x = self.get();
                auto mat = std::dynamic_pointer_cast<Platform::Material>(asset);
                if (!x || !mat) return;
                (gray ? x->grayMat : x->currentMat) = mat;
                if (x->m_IsGray != gray) return;  // switched back while it loaded
                x->material = mat;
                x->SetMaterialDirty();
            });
        });
    }
};

}  // namespace OrvaneBridge
