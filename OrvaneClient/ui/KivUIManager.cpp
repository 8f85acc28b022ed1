/*
 * Sets up the UI hierarchy and serves its layers, background and fades. A create call puts the
 * manager on its root and copies the display row's settings, Awake prepares the cache, camera and
 * events, and Start resolves canvases, layers and background by object name. Layer calls address
 * the stage's children by index or name and look the stage up again when its reference is empty.
 * The scale queries divide the canvas size captured in Start by the stage size. The started
 * callback comes from a routine, no earlier than the frame after Start.
 */
#include "OrvaneClient/ui/KivUIManager.h"

#include <vector>

#include "OrvaneClient/App/DisplayConfig.h"
#include "OrvaneClient/ui/IKivUILogicInterface.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Tween/Tween.h"
#include "Platform/Scene/Scene.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(KivUIManager);

namespace {

const char* const kStageWarning = "KivUIManager.changeScaleModeType() not complete : _stage == null.";
const char* const kBackgroundWarning = "KivUIManager.changeBGScaleModeType() not complete : _background == null.";

// An empty object passes through as an empty transform, so the result of a failed FindChild can be
// fed straight in and tested once at the end.
Ref<RectTransform> RectOf(const Ref<SceneObject>& object) {
    return object ? object->GetComponent<RectTransform>() : Ref<RectTransform>{};
}

// A size is divided by in the scale queries: zero or negative sides are refused.
bool ValidSize(const Vec2& size, const char* what) {
    // NaN fails these comparisons too, so it is refused along with zero and negative sides.
    if (size.x > 0 && size.y > 0) return true;
    UiLog::Warning(std::string("KivUIManager: ") + what + " must be positive, kept the old value");
    return false;
}

// Children are copied first: destroying one may change the list.
void DestroyChildren(const Ref<RectTransform>& container) {
    if (!container) return;
    std::vector<Ref<SceneObject>> children;
    auto owner = container->gameObject();
    for (int i = 0; i < owner->childCount(); ++i) children.push_back(owner->GetChild(i));
    for (auto& child : children) {
        if (child) Destroy(child);
    }
}

// Leaves `out` untouched on a mismatch, so the caller's current value serves as the default. Text
// such as "envelopeScreen" is taken when the parsed value's name reads back identical to it.
template <typename E>
void ParseMember(const std::string& text, const char* column, E& out) {
    auto value = Reflect::EnumOf<E>().Parse(text);
    // Only a member's own name; the parser's numbers and combinations are not row values.
    if (!value || !Reflect::EnumOf<E>().NameOf(*value) || *Reflect::EnumOf<E>().NameOf(*value) != text) {
        UiLog::Warning(std::string("KivUIManager: display row ") + column + " = \"" + text + "\" is not a member, kept");
        return;
    }
    out = static_cast<E>(*value);
}

// Takes the first two cells as x and y, so {1280, 720, 5} gives (1280, 720). Only the count is
// checked here; the sign is left to ValidSize, called by the StageSize setter or by the caller.
bool ParseSize(const std::vector<int32_t>& cells, const char* column, Vec2& out) {
    if (cells.size() < 2) {
        UiLog::Warning(std::string("KivUIManager: display row ") + column + " holds " + std::to_string(cells.size()) +
                       " integers, kept");
        return false;
    }
    out = Vec2(static_cast<float>(cells[0]), static_cast<float>(cells[1]));
    return true;
}

}  // namespace

KivUIManager::KivUIManager()
    : m_onKivSwitchableUIInited(std::make_shared<KivSwitchableUIEvent>()),
      m_onKivSwitchableUIOpen(std::make_shared<KivSwitchableUIEvent>()),
      m_onKivSwitchableUIClose(std::make_shared<KivSwitchableUIEvent>()) {}

KivUIManager::~KivUIManager() = default;

Ref<KivUIManager> KivUIManager::CreateKivUiManager(const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                   StartedCallBack onStartedCallBack) {
    auto root = KivUiRuntimeUtility::CreatePrefab_KivUIManger(true);
    // KivUIGlobalLogicBase looks the root up by this exact name.
    root->name = PrefabName;
    return CreateKivUiManager(root, displayConfig, std::move(onStartedCallBack));
}

Ref<KivUIManager> KivUIManager::CreateKivUiManager3D(const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                     StartedCallBack onStartedCallBack) {
    auto root = KivUiRuntimeUtility::CreatePrefab_KivUIManger(false);
    root->name = PrefabName;
    return CreateKivUiManager(root, displayConfig, std::move(onStartedCallBack));
}

// An empty root gives an empty manager and the callback is dropped. Without a display row the
// manager keeps the values it has, which for a new one are a 960 by 640 stage and background,
// noScale and a hidden background.
Ref<KivUIManager> KivUIManager::CreateKivUiManager(const Ref<SceneObject>& uiMangaerPrefab,
                                                   const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                   StartedCallBack onStartedCallBack) {
    if (!uiMangaerPrefab) return {};
    auto manager = uiMangaerPrefab->GetOrAddComponent<KivUIManager>();
    if (displayConfig) {
        Vec2 size;
        // The setter validates the size and also looks for the stage, so the stage may already be
        // resolved before Start.
        if (ParseSize(displayConfig->DesginStageSize, "DesginStageSize", size)) manager->StageSize(size);
        auto scale = manager->_scaleMode;
        ParseMember(displayConfig->ScaleMode, "ScaleMode", scale);
        manager->_scaleMode = scale;
        // The field is written without its setter, so the size is checked here: a row of {0, 640}
        // parses but keeps the old size.
        if (ParseSize(displayConfig->BackgroundSize, "BackgroundSize", size) && ValidSize(size, "BackgroundSize")) {
            manager->_bgSize = size;
        }
        ParseMember(displayConfig->BGScaleMode, "BGScaleMode", manager->_bgScaleMode);
        ParseMember(displayConfig->BGAlignType, "BGAlignType", manager->_bgAlignType);
        manager->isHideBG(displayConfig->isHideBackground);
    }
    // An empty callback leaves one set earlier in place.
    if (onStartedCallBack) manager->_onManagerStarted = std::move(onStartedCallBack);
    return manager;
}

void KivUIManager::ScaleMode(ScaleModeType value) {
    _scaleMode = value;
    FindStage();
}

// A refused size keeps the old one. GetWidthBaseMode and GetHeightBaseMode read the size on each
// call, so a new one shows in their next result.
void KivUIManager::StageSize(const Vec2& value) {
    if (ValidSize(value, "StageSize")) _stageSize = value;
    FindStage();
}

// The hook is held as a Component reference and cast to the interface on each call. The raw
// pointer is good only while that component lives, so fetch it again rather than keep it.
IKivUILogicInterface* KivUIManager::KivUIInterfaceLogic() const {
    auto hook = _KivUIInterfaceLogic.get();
    return hook ? dynamic_cast<IKivUILogicInterface*>(hook) : nullptr;
}

// A component that does not implement the interface clears the hook, just as an empty reference
// does.
void KivUIManager::KivUIInterfaceLogic(const Ref<Component>& value) {
    _KivUIInterfaceLogic = value && dynamic_cast<IKivUILogicInterface*>(value.get()) ? value : Ref<Component>{};
}

void KivUIManager::BGScaleMode(ScaleModeType value) {
    _bgScaleMode = value;
    FindBackground();
}

void KivUIManager::BgAlignType(BGAlignType value) {
    _bgAlignType = value;
    FindBackground();
}

void KivUIManager::BackgroundSize(const Vec2& value) {
    if (ValidSize(value, "BackgroundSize")) _bgSize = value;
    FindBackground();
}

// Without a resolved background only the flag is kept, and Start then hides the background if the
// flag is still set.
void KivUIManager::isHideBG(bool value) {
    _isHideBG = value;
    if (_background) _background->gameObject()->SetActive(!value);
}

// Searches by path only while the reference is empty, so a live stage is not looked up again and
// one that has gone is searched for anew.
bool KivUIManager::FindStage() {
    if (!_Stage) _Stage = RectOf(gameObject()->FindChild("KivUICanvas#/KivUIStage#"));
    if (!_Stage) UiLog::Warning(kStageWarning);
    return static_cast<bool>(_Stage);
}

bool KivUIManager::FindBackground() {
    if (!_background) _background = RectOf(gameObject()->FindChild("KivUICanvas#/KivUIBG#"));
    if (!_background) UiLog::Warning(kBackgroundWarning);
    return static_cast<bool>(_background);
}

// The layer calls start with this guard and return their empty result when it is false; the
// warning has been logged by then.
bool KivUIManager::NeedStage() { return _Stage || FindStage(); }

// Fits the stage's width to the canvas: a canvas 1920 wide over a stage 960 wide gives 2 on x and
// y. The divisor stays positive because ValidSize refuses other stage sizes.
Vec3 KivUIManager::GetWidthBaseMode() const {
    float s = _canvasRectCache.x / _stageSize.x;
    return {s, s, 1};
}

// Fits the stage's height to the canvas, so 1280 over 640 gives 2, with a 3.5 percent reduction on
// very wide screens in the editor or on iPhone.
Vec3 KivUIManager::GetHeightBaseMode() const {
    float s = _canvasRectCache.y / _stageSize.y;
    const auto platform = Application::platform();
    // The casts keep the fraction of the ratio: 2340 by 1080 gives about 2.17 and takes the
    // branch, turning a scale of 2 into 1.93, while a whole-number division would give 2 and miss
    // it.
    if (static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) > 2.1f &&
        (Application::isEditor() || platform == RuntimePlatform::IPhonePlayer)) {
        s *= 0.965f;
    }
    return {s, s, 1};
}

// Reports 1 on each axis without a stage, so GetStagePostion can divide by the result without a
// test of its own.
Vec3 KivUIManager::StageScale() const {
    if (!_Stage) return {1, 1, 1};
    const auto& scale = _Stage->gameObject()->transform()->localScale;
    return {scale.x, scale.y, 1};
}

// Divides out the stage's local scale and then the root's: a world x of 600 under a stage scale of
// 2 and a root scale of 3 gives 100. No parent position is subtracted, so the result is measured
// from the world origin.
Vec2 KivUIManager::GetStagePostion(const Ref<SceneObject>& target) const {
    if (!target) return {};
    const Vec3 world = target->transform()->position();
    const Vec3 stage = StageScale();
    const Vec3& root = gameObject()->transform()->localScale;
    return {world.x / stage.x / root.x, world.y / stage.y / root.y};
}

// A layer's id is its current child index under the stage, so the ids of later layers shift once
// an earlier one is gone.
Ref<RectTransform> KivUIManager::GetLayerById(int layerId) {
    if (!NeedStage()) return {};
    auto stage = _Stage->gameObject();
    if (layerId < 0 || layerId >= stage->childCount()) {
        UiLog::Error("KivUIManager.GetLayerById Error :: invalid layerID = " + std::to_string(layerId));
        return {};
    }
    return RectOf(stage->GetChild(layerId));
}

// Compares names exactly among the stage's direct children, and the first match wins when names
// repeat. A miss is not logged here; the calls that remove or clear by name report it themselves.
Ref<RectTransform> KivUIManager::GetLayerByName(const std::string& layerName) {
    if (!NeedStage()) return {};
    auto stage = _Stage->gameObject();
    for (int i = 0; i < stage->childCount(); ++i) {
        auto child = stage->GetChild(i);
        if (child && child->name == layerName) return RectOf(child);
    }
    return {};
}

Ref<CanvasGroup> KivUIManager::GetLayerCanvasGroupById(int layerId) {
    if (!NeedStage()) return {};
    auto stage = _Stage->gameObject();
    if (layerId < 0 || layerId >= stage->childCount()) {
        UiLog::Error("KivUIManager.GetLayerCanvasGroupById Error :: invalid layerID = " + std::to_string(layerId));
        return {};
    }
    return stage->GetChild(layerId)->GetComponent<CanvasGroup>();
}

Ref<CanvasGroup> KivUIManager::GetLayerCanvasGroupByName(const std::string& layerName) {
    auto layer = GetLayerByName(layerName);
    return layer ? layer->GetComponent<CanvasGroup>() : Ref<CanvasGroup>{};
}

int KivUIManager::AddLayer(const std::string& layerName) {
    if (!NeedStage()) return -1;
    auto stage = _Stage->gameObject();
    auto layer = SceneObject::Create(layerName, stage);
    layer->AddComponent<RectTransform>();
    // Takes the raycast flag as it stands now; changing CanRaycast later leaves existing layers as
    // they are.
    layer->AddComponent<CanvasGroup>()->ignoreParentGroups = _canRaycast;
    // Relies on the new layer being the last child: with 3 layers present before, the count is now
    // 4 and the id is 3.
    return stage->childCount() - 1;
}

void KivUIManager::RemoveLayer(int layerId) {
    if (!NeedStage()) return;
    auto stage = _Stage->gameObject();
    if (layerId < 0 || layerId >= stage->childCount()) {
        UiLog::Error("KivUIManager.RemoveLayer Error :: invalid layerID = " + std::to_string(layerId));
        return;
    }
    Destroy(stage->GetChild(layerId));
}

// When names repeat only the first layer goes. The stage is tested first so that a missing stage
// is not also reported as an invalid name.
void KivUIManager::RemoveLayer(const std::string& layerName) {
    if (!NeedStage()) return;
    auto layer = GetLayerByName(layerName);
    if (!layer) {
        UiLog::Error("KivUIManager.RemoveLayer Error :: invalid layerName = " + layerName);
        return;
    }
    Destroy(layer->gameObject());
}

// The layer object itself stays, so the ids of the other layers do not move.
void KivUIManager::ClearLayerChildren(int layerId) {
    if (!NeedStage()) return;
    if (layerId < 0 || layerId >= _Stage->gameObject()->childCount()) {
        UiLog::Error("KivUIManager.ClearLayerChildren Error :: invalid layerID = " + std::to_string(layerId));
        return;
    }
    DestroyChildren(RectOf(_Stage->gameObject()->GetChild(layerId)));
}

void KivUIManager::ClearLayerChildren(const std::string& layerName) {
    if (!NeedStage()) return;
    auto layer = GetLayerByName(layerName);
    if (!layer) {
        UiLog::Error("KivUIManager.ClearLayerChildren Error :: invalid layerName = " + layerName);
        return;
    }
    DestroyChildren(layer);
}

// The transform is not checked to be a layer of this stage; whatever container is passed loses its
// children.
void KivUIManager::ClearLayerChildren(const Ref<RectTransform>& layer) {
    if (!layer) {
        UiLog::Error("KivUIManager.ClearLayerChildren Error :: layer is null");
        return;
    }
    DestroyChildren(layer);
}

// An unresolved floating layer is no error, as DestroyChildren returns on an empty reference.
// Start takes layer T from the main canvas and layer B from directly under the root.
void KivUIManager::ClearFloatingLayer(bool isTopFloating) { DestroyChildren(isTopFloating ? _FloatingLayerT : _FloatingLayerB); }

// Acts only on a direct child of floating layer T or B and leaves a transform elsewhere alone
// without a log. The flag is not needed, since both parents are tried.
void KivUIManager::ClearSubFloatingLayer(const Ref<RectTransform>& SubFloatingLayer, bool) {
    if (!SubFloatingLayer) return;
    auto parent = SubFloatingLayer->gameObject()->parent();
    if (!parent) return;
    auto isFloating = [&](const Ref<RectTransform>& floating) { return floating && parent.get() == floating->gameObject().get(); };
    if (isFloating(_FloatingLayerT) || isFloating(_FloatingLayerB)) DestroyChildren(SubFloatingLayer);
}

// A missing floating layer or an id out of range returns silently, unlike the stage layer calls,
// which log an error for a bad id.
void KivUIManager::ClearSubFloatingLayer(int SubFloatingLayerId, bool isTopFloating) {
    auto floating = isTopFloating ? _FloatingLayerT : _FloatingLayerB;
    if (!floating) return;
    auto owner = floating->gameObject();
    if (SubFloatingLayerId < 0 || SubFloatingLayerId >= owner->childCount()) return;
    DestroyChildren(RectOf(owner->GetChild(SubFloatingLayerId)));
}

void KivUIManager::ClearSubFloatingLayer(const std::string& SubFloatingLayerName, bool isTopFloating) {
    auto floating = isTopFloating ? _FloatingLayerT : _FloatingLayerB;
    if (!floating) return;
    auto owner = floating->gameObject();
    for (int i = 0; i < owner->childCount(); ++i) {
        auto child = owner->GetChild(i);
        if (child && child->name == SubFloatingLayerName) {
            DestroyChildren(RectOf(child));
            // Stops at the first child of that name, so later ones with the same name keep their
            // children.
            return;
        }
    }
}

Ref<SceneObject> KivUIManager::GetUIObject(const std::string& objectName, int layerID) {
    if (!NeedStage()) return {};
    auto stage = _Stage->gameObject();
    // A bad id quietly gives none here, where GetLayerById would log an error.
    if (layerID < 0 || layerID >= stage->childCount()) return {};
    return stage->GetChild(layerID)->FindChild(objectName);
}

Ref<SceneObject> KivUIManager::GetUIObject(const std::string& objectName, const std::string& layerName) {
    auto layer = GetLayerByName(layerName);
    return layer ? layer->gameObject()->FindChild(objectName) : Ref<SceneObject>{};
}

Ref<RectTransform> KivUIManager::GetRectTransform(const std::string& objectName, int layerID) {
    return RectOf(GetUIObject(objectName, layerID));
}

// Does not look the background up itself, so the fades and SetBackgroundImage do nothing until
// Start or a background setter has resolved it.
Ref<RawImage> KivUIManager::GetBackgroundImage() const {
    return _background ? _background->GetComponent<RawImage>() : Ref<RawImage>{};
}

void KivUIManager::SetBackgroundImage(const std::shared_ptr<Object>& refObj, ScaleModeType, BGAlignType) {
    auto image = GetBackgroundImage();
    if (!image) return;
    auto texture = std::dynamic_pointer_cast<Texture2D>(refObj);
    image->texture = texture;
    _bgScaleMode = ScaleModeType::envelopeScreen;
    FindBackground();
}

// Fades the tint from black to white with alpha kept at 1, so the texture comes up from black to
// its own colours. A duration of zero or less jumps to the end state.
void KivUIManager::BGFadeIn(float duration) {
    auto image = GetBackgroundImage();
    if (!image) return;
    if (duration <= 0) {
        image->color = Color(1, 1, 1, 1);
        isHideBG(false);
        return;
    }
    // Black is set before the background is shown, so it does not appear in its old colour first.
    image->color = Color(0, 0, 0, 1);
    isHideBG(false);
    Tween::ColorTo(Ref<Graphic>(image), Color(1, 1, 1, 1), duration);
}

// Sets no start colour, so a fade-out can follow an unfinished fade-in. The background stays
// active until the tween completes, since hiding it sooner would cut the fade short.
void KivUIManager::BGFadeOut(float duration) {
    auto image = GetBackgroundImage();
    if (!image) return;
    if (duration <= 0) {
        image->color = Color(0, 0, 0, 1);
        isHideBG(true);
        return;
    }
    // The completion may come after the manager is gone.
    Ref<KivUIManager> self(std::static_pointer_cast<KivUIManager>(self_.lock()));
    Tween::ColorTo(Ref<Graphic>(image), Color(0, 0, 0, 1), duration).OnComplete([self] {
        if (auto* manager = self.get()) manager->isHideBG(true);
    });
}

// Fades by alpha from 0 to 1, where the background fades by brightness. The object is activated
// first because RTFadeOut leaves it inactive.
void KivUIManager::RTFadeIn(float duration) {
    auto image = _renderTexture ? _renderTexture->GetComponent<RawImage>() : Ref<RawImage>{};
    if (!image) return;
    _renderTexture->gameObject()->SetActive(true);
    if (duration <= 0) {
        image->color = Color(1, 1, 1, 1);
        return;
    }
    image->color = Color(1, 1, 1, 0);
    Tween::ColorTo(Ref<Graphic>(image), Color(1, 1, 1, 1), duration);
}

void KivUIManager::RTFadeOut(float duration) {
    auto image = _renderTexture ? _renderTexture->GetComponent<RawImage>() : Ref<RawImage>{};
    if (!image) return;
    if (duration <= 0) {
        image->color = Color(1, 1, 1, 0);
        _renderTexture->gameObject()->SetActive(false);
        return;
    }
    // The completion holds the image's object rather than the manager, so the object is still
    // switched off if only the manager has gone, and nothing happens if the object itself has.
    Ref<SceneObject> object = _renderTexture->gameObject();
    Tween::ColorTo(Ref<Graphic>(image), Color(1, 1, 1, 0), duration).OnComplete([object] {
        if (auto* o = object.get()) o->SetActive(false);
    });
}

void KivUIManager::RenderToRT(const std::shared_ptr<RenderTexture>& renderTex) {
    if (!UICamera_) return;
    UICamera_->targetTexture = renderTex;
    UICamera_->Render();
    // Clearing the target keeps later renders out of `renderTex`. A target the camera had before
    // the call is not put back; it ends as null.
    UICamera_->targetTexture = nullptr;
}

// The cache exists from here on, so code that needs UiCacheList() can wait for isAwakeInit.
void KivUIManager::Awake() {
    _UICacheList = std::make_unique<KivUICacheList>();
    if (!UICamera_) {
        if (auto cameraObject = gameObject()->FindChild("KivUICamera#")) UICamera_ = cameraObject->GetComponent<Camera>();
    }
    // Replaces only events that were set to null through their setters; listeners added since
    // construction are kept.
    if (!m_onKivSwitchableUIInited) m_onKivSwitchableUIInited = std::make_shared<KivSwitchableUIEvent>();
    if (!m_onKivSwitchableUIOpen) m_onKivSwitchableUIOpen = std::make_shared<KivSwitchableUIEvent>();
    if (!m_onKivSwitchableUIClose) m_onKivSwitchableUIClose = std::make_shared<KivSwitchableUIEvent>();
    _isAwakeInit = true;
}

// Fills only the references that are still empty, so a stage or background found earlier by a
// setter is kept. The callback routine starts last, after every look-up has been tried.
void KivUIManager::Start() {
    auto root = gameObject();
    const bool playing = Application::isPlaying();
    // Nothing is activated outside play mode, and an empty object is skipped, so a failed look-up
    // can be passed in.
    auto activate = [playing](const Ref<SceneObject>& object) {
        if (playing && object && !object->activeInHierarchy()) object->SetActive(true);
    };
    auto backCanvas = root->FindChild("KivFloatBackUICanvas#");
    auto mainCanvas = root->FindChild("KivUICanvas#");
    auto frontCanvas = root->FindChild("KivFloatFrontUICanvas#");
    if (!_canvas && mainCanvas) _canvas = mainCanvas->GetComponent<Canvas>();
    if (_canvas) {
        // The scale queries read this copy and not the canvas, so a later canvas resize does not
        // change their results by itself. Without a canvas it stays as it was, and the initial (0,
        // 0) gives a scale of 0.
        const Rect pixels = _canvas->pixelRect();
        _canvasRectCache = Vec2(pixels.width, pixels.height);
    }
    if (!_background && mainCanvas) _background = RectOf(mainCanvas->FindChild("KivUIBG#"));
    if (_background && _isHideBG) _background->gameObject()->SetActive(false);
    if (!_renderTexture && mainCanvas) _renderTexture = RectOf(mainCanvas->FindChild("KivRT#"));
    if (!_FloatUIBackLayer && backCanvas) {
        // Runs only while the layer is unresolved; a scaler already on the canvas has its settings
        // overwritten with these.
        auto scaler = backCanvas->GetOrAddComponent<CanvasScaler>();
        scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        scaler->screenMatchMode = ScreenMatchMode::Expand;
        auto layer = backCanvas->FindChild("FloatUIBackLayer#");
        _FloatUIBackLayer = RectOf(layer);
        activate(layer);
    }
    // A field that is already filled is left alone and its object is not activated either; a
    // missing parent or child leaves the field empty.
    auto take = [&](Ref<RectTransform>& field, const Ref<SceneObject>& parent, const char* name) {
        if (field || !parent) return;
        auto object = parent->FindChild(name);
        field = RectOf(object);
        activate(object);
    };
    take(_UIBackLayer, mainCanvas, "UIBackLayer#");
    take(_FloatFrontUIBackLayer, frontCanvas, "FloatFrontUIBackLayer#");
    take(_FloatingLayerA, root, "FloatingLayer_A#");
    take(_FloatingLayerB, root, "FloatingLayer_B#");
    take(_FloatingLayerC, root, "FloatingLayer_C#");
    if (!_Stage && mainCanvas) _Stage = RectOf(mainCanvas->FindChild("KivUIStage#"));
    // Handled apart from `take` because this layer also gets a CanvasGroup.
    if (!_FloatingLayerT && mainCanvas) {
        auto layer = mainCanvas->FindChild("FloatingLayer_T#");
        if (layer) {
            _FloatingLayerT = RectOf(layer);
            layer->AddComponent<CanvasGroup>();
            activate(layer);
        }
    }
    // The search goes by exact name, so an event system placed in the scene must be called
    // EventSystem to be used in place of a new one.
    if (!SceneObject::Find("EventSystem")) {
        auto events = SceneObject::Create("EventSystem");
        events->AddComponent<EventSystem>();
        events->AddComponent<StandaloneInputModule>();
        events->AddComponent<TouchInputModule>();
    }
    // The hook is searched for afresh: one set before Start is dropped, and the first match in the
    // root's component order wins. A logic component must therefore be on the root by now, or be
    // set after Start.
    _KivUIInterfaceLogic = {};
    for (const auto& component : root->components()) {
        if (dynamic_cast<IKivUILogicInterface*>(component.get())) {
            _KivUIInterfaceLogic = Ref<Component>(component);
            break;
        }
    }
    if (!_KivUIInterfaceLogic) UiLog::Info("KivUIManager.Start : this manager can not find UI Interface Logic.");
    // Both references were tried above; these calls give an empty one a last look by path and log
    // the warning if it is still missing.
    FindStage();
    FindBackground();
    if (!Application::isEditor()) DontDestroyOnLoad(root);
    // Set before the routine starts, so the started callback sees isInit() as true. Update leaves
    // the camera alone until then.
    _isInit = true;
    UiLog::Info("KivUIManager.Started");
    StartRoutine(StartedDo(Ref<KivUIManager>(std::static_pointer_cast<KivUIManager>(self_.lock()))));
}

// The reference is copied into the coroutine frame, and after each wait the body goes through it
// and not through `this`, which may be gone by then.
Routine KivUIManager::StartedDo(Ref<KivUIManager> self) {
    // Even a callback that is already set waits one frame, which leaves the creating code time to
    // call SetManagerStartedAction.
    co_await NextFrame();
    for (;;) {
        auto* manager = self.get();
        if (!manager) co_return;
        if (manager->_onManagerStarted) {
            // The copy keeps the function object alive while it runs, even if the callback sets
            // another one or brings the manager down.
            auto callback = manager->_onManagerStarted;
            callback(self);
            co_return;
        }
        // With the limit at 1000, the first 1000 misses each wait another frame and the 1001st
        // gives up; a callback set after that is not called by this routine.
        if (++manager->_startedDoWaitNum > manager->_startedDoWaitMax) {
            UiLog::Info("KivUIManager._onManagerStarted no set !");
            co_return;
        }
        co_await NextFrame();
    }
}

void KivUIManager::Update() {
    // Comes before the guard so that an awaited page turn is still checked when there is no camera
    // or canvas.
    CheckAwaitedTurn();
    if (!_isAwakeInit || !_isInit || !UICamera_ || !_canvas) return;
    auto* transform = UICamera_->gameObject()->transform();
    Vec3 position = transform->localPosition;
    // A plane distance of 100 puts the camera at local z -100, with x and y kept. Repeating this
    // each frame follows later changes to planeDistance.
    position.z = -_canvas->planeDistance;
    transform->localPosition = position;
}

// UiCacheList() and the event getters give null after this, so code that runs during teardown must
// test them.
void KivUIManager::OnDestroy() {
    if (_UICacheList) _UICacheList->clear();
    _UICacheList.reset();
    // Listeners are removed before the release because others may still hold the shared events;
    // raising such an event later then reaches none of the old listeners.
    for (auto* e : {&m_onKivSwitchableUIInited, &m_onKivSwitchableUIOpen, &m_onKivSwitchableUIClose}) {
        if (*e) (*e)->RemoveAllListeners();
        e->reset();
    }
    _KivUIInterfaceLogic = {};
    _Stage = {};
}
