#pragma once
// The UI's sprite image. It loads nothing itself: LoadImage asks the ResRefWare hooks, and the
// asset layer reads the path and sprite it should show, puts the sprite on it and makes it the
// holder of that sprite's bundle reference.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneBridge/IGrayMember.h"
#include "OrvaneBridge/KivImageMaterials.h"
#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivImage : public OrvaneBridge::IResourceRef::KivReferenceHolder<Platform::Image>,
                 public IGrayMember,
                 public OrvaneBridge::KivMaterialNames {
public:
    using Callback = std::function<void(const Platform::Ref<KivImage>& image)>;

    // The atlas path and sprite name last asked for.
    std::string m_currenPath;
    std::string m_currentSpriteName;

    KivImage() = default;
    // A copy keeps the picture but no paths, materials or reference: those are the original's.
    KivImage(const KivImage& other) : KivReferenceHolder(other), IGrayMember(), KivMaterialNames() {}

    bool RunInEditMode() const override { return true; }
    // Learns the normal or the gray material from the one set in the scene.
    void Awake() override;

    // Shows sprite spName of the atlas at path (one trailing separator dropped), with the
    // material at materialPath loaded first when given. Transparent until the picture is in
    // place; callBack gets the image then, or null at once when path or name is empty. The
    // same path and name again: opaque and called back at once, the material not compared.
    void LoadImage(std::string path, const std::string& spName, Callback callBack = {},
                   const std::string& materialPath = "");

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);

    bool IsGray() const override { return m_IsGray; }
    // Applies the known material of that state, else loads it; the state changes at once.
    void SetGray(bool isGray) override;

private:
    friend struct OrvaneBridge::KivGrayOps<KivImage>;
    Platform::Ref<KivImage> Self() const;

    std::shared_ptr<Platform::Material> grayMat;
    std::shared_ptr<Platform::Material> currentMat;
    std::string m_currentMaterialPath;
    bool m_IsGray = false;
};

ORVANE_REFLECT(KivImage) { b.template Base<Platform::Image>().template Interface<IGrayMember>(); }
