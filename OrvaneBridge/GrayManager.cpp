/*
 * Walks a UI subtree and turns its parts gray or back: members that gray themselves are told to,
 * while texts, outlines and rich texts are recoloured here. Graying puts the old colour under the
 * component's instance id in oldColorsForGray, and restoring takes it out again, so a restore
 * without an earlier graying leaves these components unchanged. Texts drawn with the stock font
 * shader first get a shared material, made through KivMaterialCreater. The material cache by name
 * stands apart from this path.
 */
#include "OrvaneBridge/GrayManager.h"

#include <vector>

#include "OrvaneBridge/GlobalExtends.h"
#include "OrvaneBridge/IGrayMember.h"
#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivTextIncSprites.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Font.h"

using Platform::Color;
using Platform::Material;
using Platform::Ref;

std::function<std::shared_ptr<Platform::Shader>(const std::string&)> KivMaterialCreater::CustomGetShaderFunc;

std::shared_ptr<Platform::Shader> KivMaterialCreater::GetShader(const std::string& ShaderName) {
    if (CustomGetShaderFunc) return CustomGetShaderFunc(ShaderName);
    return Platform::Shader::Find(ShaderName);
}

std::shared_ptr<Material> KivMaterialCreater::CreateMaterial(const std::string& MatName, const std::string& ShaderName) {
    return CreateMaterial(MatName, GetShader(ShaderName));
}

std::shared_ptr<Material> KivMaterialCreater::CreateMaterial(const std::string& MatName,
                                                             const std::shared_ptr<Platform::Shader>& shader) {
    if (!shader) return nullptr;
    auto m = std::make_shared<Material>(shader);
    m->name = MatName;
    return m;
}

KivGrayMaterialManager& KivGrayMaterialManager::Instance() {
    static KivGrayMaterialManager instance;
    return instance;
}

namespace {
using MatDic = std::map<std::string, std::shared_ptr<Material>>;
void AddTo(MatDic& dic, const std::string& name, const std::shared_ptr<Material>& m) {
    if (name.empty() || !m) return;
    dic.emplace(name, m);  // keeps an entry already there
}
std::shared_ptr<Material> GetFrom(const MatDic& dic, const std::string& name) {
    auto it = name.empty() ? dic.end() : dic.find(name);
    return it == dic.end() ? nullptr : it->second;
}
}  // namespace

void KivGrayMaterialManager::addMatToNormalDic(const std::string& n, const std::shared_ptr<Material>& m) { AddTo(_NormalMatDic, n, m); }
void KivGrayMaterialManager::addMatToGrayDic(const std::string& n, const std::shared_ptr<Material>& m) { AddTo(_GrayMatDic, n, m); }
std::shared_ptr<Material> KivGrayMaterialManager::getMatFormNormalDic(const std::string& n) const { return GetFrom(_NormalMatDic, n); }
std::shared_ptr<Material> KivGrayMaterialManager::getMatFormGrayDic(const std::string& n) const { return GetFrom(_GrayMatDic, n); }

std::unordered_map<int, GrayManager::SavedColor> GrayManager::oldColorsForGray;
const Color GrayManager::ColorGray{0, 0, 0, 1};
std::shared_ptr<Material> GrayManager::_DefFontMaterial;
std::shared_ptr<Material> GrayManager::_DefImageMaterial;

// Once made, the material is held, so a CustomGetShaderFunc set later has no effect on it until
// ResetMaterials.
std::shared_ptr<Material> GrayManager::DefFontMaterial() {
    if (!_DefFontMaterial) _DefFontMaterial = KivMaterialCreater::CreateMaterial("DefFontMaterial", DefFontShaderName);
    return _DefFontMaterial;
}

std::shared_ptr<Material> GrayManager::DefImageMaterial() {
    if (!_DefImageMaterial) _DefImageMaterial = KivMaterialCreater::CreateMaterial("defImageMaterial", DefImageShaderName);
    return _DefImageMaterial;
}

void GrayManager::ResetMaterials() {
    _DefFontMaterial.reset();
    _DefImageMaterial.reset();
}

void GrayManager::ClearDictionary() {
    // Ids are copied first, because erasing inside a range-for over the map would invalidate its
    // iterator.
    std::vector<int> keys;
    keys.reserve(oldColorsForGray.size());
    for (const auto& [id, saved] : oldColorsForGray) keys.push_back(id);
    for (int id : keys)
        if (!oldColorsForGray[id].owner) oldColorsForGray.erase(id);
}

namespace {
// What the graphic draws with: its own material, else its font's.
bool DrawsWithFontShader(const std::shared_ptr<Material>& own, const std::shared_ptr<Platform::Font>& font) {
    // The conditional yields a temporary, whose life the reference extends to the end of the
    // function.
    const auto& m = own ? own : font ? font->material : nullptr;
    if (!m) return false;
    return (m->shader ? m->shader->name : m->shaderName) == GrayManager::FontShaderName;
}

// try_emplace keeps the first colour: a red text grayed twice is white at the second call, yet red
// stays saved.
void Save(const Ref<Platform::Object>& obj, int id, const Color& c) {
    GrayManager::oldColorsForGray.try_emplace(id, GrayManager::SavedColor{obj, c});
}

// The saved colour, removed; false without one.
bool TakeSaved(int id, Color& out) {
    // Removing the entry lets the next graying save the colour of that moment instead of an older
    // one.
    auto it = GrayManager::oldColorsForGray.find(id);
    if (it == GrayManager::oldColorsForGray.end()) return false;
    out = it->second.color;
    GrayManager::oldColorsForGray.erase(it);
    return true;
}

void SetColor(Platform::Graphic& g, const Color& c) {
    g.color = c;
    g.SetVerticesDirty();
}

// Callers share one material instance, so changing a property on it would show on every text that
// has it.
bool GiveFontMaterial(Platform::Graphic& g) {
    auto m = GrayManager::DefFontMaterial();
    if (!m) {
        Platform::Log::Warning("KivButtom.setGray :: can not find the Shader<Custom/Fonts/Default Font>");
        return false;
    }
    g.material = m;
    g.SetMaterialDirty();
    return true;
}
}  // namespace

void GrayManager::ProcessTextSetGray(const Ref<Platform::Text>& text, bool isGray) {
    ClearDictionary();
    Platform::Text* t = text.get();
    if (!t) return;
    const int id = t->GetInstanceID();
    if (isGray) {
        // The material comes before the colour: when it cannot be made, the text keeps its colour
        // and nothing is saved. A text with another shader skips that step and is still
        // recoloured. Restoring brings back the colour alone.
        if (DrawsWithFontShader(t->material, t->font) && !GiveFontMaterial(*t)) return;
        Save(text, id, t->color);
        // The current alpha is kept while gray, but the restore brings the saved alpha back too.
        SetColor(*t, Color{1, 1, 1, t->color.a});
    } else {
        Color c;
        if (TakeSaved(id, c)) SetColor(*t, c);
    }
}

void GrayManager::ProcessOutlineSetGray(const Ref<Platform::Outline>& line, bool isGray) {
    ClearDictionary();
    Platform::Outline* o = line.get();
    if (!o) return;
    const int id = o->GetInstanceID();
    Color c = o->effectColor;
    if (isGray) {
        Save(line, id, c);
        o->effectColor = Color{0.02f, 0.02f, 0.02f, c.a};
    } else if (TakeSaved(id, c)) {
        o->effectColor = c;
    } else {
        return;
    }
    // Setting effectColor marks nothing here, so the graphic on the same object is told to rebuild
    // its vertices; a restore without a saved colour has returned before this.
    if (auto g = o->GetComponent<Platform::Graphic>()) g->SetVerticesDirty();
}

void GrayManager::ProcessTextSetGray(const Ref<KivTextIncSprites>& text, bool isGray) {
    ClearDictionary();
    KivTextIncSprites* t = text.get();
    if (!t) return;
    const int id = t->GetInstanceID();
    if (isGray) {
        // Unlike a plain text, a rich text drawn with another shader is left as it is, neither
        // saved nor recoloured.
        if (!DrawsWithFontShader(t->material, t->font())) return;
        if (!GiveFontMaterial(*t)) return;
        Save(text, id, t->color);
        SetColor(*t, Color{1, 0.18f, 0.18f, t->color.a});
    } else {
        Color c;
        if (TakeSaved(id, c)) SetColor(*t, c);
    }
}

// The node is handled before its children, and whether it is active is not tested. A KivButton is
// passed over, but its children are still walked.
void GrayManager::SetGaryWithAllChildren(Platform::Transform* trans, bool bGray) {
    if (!trans) return;
    // GetInterfaces returns its own list, so a SetGray that starts another lookup and refills the
    // shared `ts` does not disturb this loop.
    if (auto members = GlobalExtends::GetInterfaces<IGrayMember>(trans)) {
        for (const auto& m : *members)
            if (m && !dynamic_cast<KivButton*>(m.get())) m->SetGray(bGray);
    }
    if (auto text = trans->GetComponent<Platform::Text>()) ProcessTextSetGray(text, bGray);
    // An outline that grays itself (a gradient) is left to its own member step: saving its colour
    // here would save the gray just set, and the restore would put that gray back.
    if (auto line = trans->GetComponent<Platform::Outline>())
        if (!dynamic_cast<IGrayMember*>(line.get())) ProcessOutlineSetGray(line, bGray);
    if (auto rich = trans->GetComponent<KivTextIncSprites>()) ProcessTextSetGray(rich, bGray);
    for (int i = 0; i < trans->childCount(); ++i) SetGaryWithAllChildren(trans->GetChild(i), bGray);
}
