#pragma once
// The UI's texture image. LoadImage asks the ResRefWare hooks; the asset layer reads the path it
// should show, sets its texture and makes it the holder of that texture's bundle reference.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneBridge/IGrayMember.h"
#include "OrvaneBridge/KivImageMaterials.h"
#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivRawImage : public OrvaneBridge::IResourceRef::KivReferenceHolder<Platform::RawImage>,
                    public IGrayMember,
                    public OrvaneBridge::KivMaterialNames {
public:
    using Callback = std::function<void(const Platform::Ref<KivRawImage>& image)>;

    // The texture path last asked for.
    std::string CurrentPath;

    KivRawImage() = default;
    // A copy keeps the picture but no path, materials or reference: those are the original's.
    KivRawImage(const KivRawImage& other) : KivReferenceHolder(other), IGrayMember(), KivMaterialNames() {}

    bool RunInEditMode() const override { return true; }
    // Learns the normal or the gray material from the one set in the scene.
    void Awake() override;

    // Shows the texture at path, with the material at materialPath loaded first when given;
    // with show false the alpha is left alone. Nothing is loaded again only when both path and
    // a non-empty material path equal the current ones.
    void LoadImage(const std::string& path, Callback callBack = {}, const std::string& materialPath = "",
                   bool show = true);

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);

    bool IsGray() const override { return m_IsGray; }
    void SetGray(bool isGray) override;

private:
    friend struct OrvaneBridge::KivGrayOps<KivRawImage>;
    Platform::Ref<KivRawImage> Self() const;

    std::shared_ptr<Platform::Material> grayMat;
    std::shared_ptr<Platform::Material> currentMat;
    std::string m_currentMaterialPath;
    bool m_IsGray = false;
};

ORVANE_REFLECT(KivRawImage) { b.template Base<Platform::RawImage>().template Interface<IGrayMember>(); }
