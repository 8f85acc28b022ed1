#pragma once
// Graying of whole UI subtrees: graying members switch themselves; plain texts, outlines and rich
// texts are recoloured here, their old colours kept by instance id until the matching restore.
// Gray materials come from KivMaterialCreater, whose shader lookup the game may replace; the game
// fills and reads KivGrayMaterialManager, a cache of normal and gray materials by name.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Math/Color.h"
#include "Platform/Scene/Object.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/Effects.h"
#include "Platform/UI/Widgets.h"

class KivTextIncSprites;

class KivMaterialCreater {
public:
    // Replaces the engine's lookup; its answer is taken as it is, none included.
    static std::function<std::shared_ptr<Platform::Shader>(const std::string&)> CustomGetShaderFunc;

    static std::shared_ptr<Platform::Shader> GetShader(const std::string& ShaderName);
    static std::shared_ptr<Platform::Material> CreateMaterial(const std::string& MatName, const std::string& ShaderName);
    // None without a shader; else a new material of that shader named MatName.
    static std::shared_ptr<Platform::Material> CreateMaterial(const std::string& MatName,
                                                              const std::shared_ptr<Platform::Shader>& shader);
};

class KivGrayMaterialManager {
public:
    static KivGrayMaterialManager& Instance();

    // The first material for a name stays; an empty name or none is ignored.
    void addMatToNormalDic(const std::string& MatName, const std::shared_ptr<Platform::Material>& material);
    void addMatToGrayDic(const std::string& MatName, const std::shared_ptr<Platform::Material>& material);
    std::shared_ptr<Platform::Material> getMatFormNormalDic(const std::string& MatName) const;
    std::shared_ptr<Platform::Material> getMatFormGrayDic(const std::string& MatName) const;

    std::map<std::string, std::shared_ptr<Platform::Material>> _NormalMatDic;
    std::map<std::string, std::shared_ptr<Platform::Material>> _GrayMatDic;
};

class GrayManager {
public:
    static constexpr const char* FontShaderName = "UI/Default Font";
    static constexpr const char* DefFontShaderName = "Custom/Fonts/Default Font";
    static constexpr const char* DefImageShaderName = "Custom/Sprites/SpriteUI";

    // A saved colour and the object it belongs to (to see that it was destroyed).
    struct SavedColor {
        Platform::Ref<Platform::Object> owner;
        Platform::Color color;
    };
    static std::unordered_map<int, SavedColor> oldColorsForGray;

    static const Platform::Color ColorGray;

    // Made on first read; tried again on each read while it cannot be made.
    static std::shared_ptr<Platform::Material> DefFontMaterial();
    static std::shared_ptr<Platform::Material> DefImageMaterial();

    // Grays (true) or restores (false) the object and its descendants, depth first.
    static void SetGaryWithAllChildren(Platform::Transform* trans, bool bGray);

    static void ProcessTextSetGray(const Platform::Ref<Platform::Text>& text, bool isGray);
    static void ProcessOutlineSetGray(const Platform::Ref<Platform::Outline>& line, bool isGray);
    static void ProcessTextSetGray(const Platform::Ref<KivTextIncSprites>& text, bool isGray);

    // Drops the saved colours of destroyed objects.
    static void ClearDictionary();

    // For tests: forgets both made materials.
    static void ResetMaterials();

private:
    static std::shared_ptr<Platform::Material> _DefFontMaterial;
    static std::shared_ptr<Platform::Material> _DefImageMaterial;
};
