#pragma once
// The one UI manager, on the root "__KivUISystem": the UI camera, the camera canvases, the stage
// and its layers, the background and render-target images, the pointer-logic hook and the three
// UI-wide events. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneClient/ui/KivUITypes.h"
#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"
#include "Platform/UI/UiEvent.h"

namespace OrvaneClient {
class DisplayConfig;
}
namespace Platform {
class Camera;
class Canvas;
class CanvasGroup;
class RawImage;
class RectTransform;
class RenderTexture;
class Object;
}  // namespace Platform

class KivSwitchableUI;
class KivPage;
class IKivUILogicInterface;

// The unit cache: by object name, in insertion order (the order page look-ups go by). An entry
// whose unit is gone reads as absent.
class KivUICacheList {
public:
    using Entry = std::pair<std::string, Platform::Ref<KivSwitchableUI>>;
    // The live unit under `key`, else none.
    Platform::Ref<KivSwitchableUI> Get(const std::string& key) const;
    bool ContainsKey(const std::string& key) const;
    // Replaces the entry under `key` (keeping its place) or appends one.
    void Set(const std::string& key, const Platform::Ref<KivSwitchableUI>& unit);
    bool Remove(const std::string& key);
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// A UI-wide event with the unit it concerns.
using KivSwitchableUIEvent = Platform::UiEvent<const Platform::Ref<KivSwitchableUI>&>;

class KivUIManager : public Platform::Behaviour {
public:
    static constexpr int64_t ConfigDataID = 789123;
    static constexpr const char* PrefabName = "__KivUISystem";
    using StartedCallBack = std::function<void(const Platform::Ref<KivUIManager>&)>;

    KivUIManager();
    ~KivUIManager() override;

    // The hierarchy with an orthographic (plain form) or perspective (3D) camera, named
    // "__KivUISystem", then the object form on it.
    static Platform::Ref<KivUIManager> CreateKivUiManager(const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                          StartedCallBack onStartedCallBack);
    static Platform::Ref<KivUIManager> CreateKivUiManager3D(const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                            StartedCallBack onStartedCallBack);
    // The manager on `uiMangaerPrefab` (added when missing), with the row's settings copied.
    static Platform::Ref<KivUIManager> CreateKivUiManager(const Platform::Ref<Platform::SceneObject>& uiMangaerPrefab,
                                                          const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                                          StartedCallBack onStartedCallBack);
    void SetManagerStartedAction(StartedCallBack callback) { _onManagerStarted = std::move(callback); }

    ScaleModeType ScaleMode() const { return _scaleMode; }
    void ScaleMode(ScaleModeType value);
    Platform::Vec2 StageSize() const { return _stageSize; }
    void StageSize(const Platform::Vec2& value);
    const Platform::Ref<Platform::Camera>& UICamera() const { return UICamera_; }
    const Platform::Ref<Platform::RectTransform>& Stage() const { return _Stage; }
    const Platform::Ref<Platform::RectTransform>& FloatUIBackLayer() const { return _FloatUIBackLayer; }
    const Platform::Ref<Platform::RectTransform>& UIBackLayer() const { return _UIBackLayer; }
    const Platform::Ref<Platform::RectTransform>& FloatFrontUIBackLayer() const { return _FloatFrontUIBackLayer; }
    const Platform::Ref<Platform::RectTransform>& FloatingLayerA() const { return _FloatingLayerA; }
    const Platform::Ref<Platform::RectTransform>& FloatingLayerB() const { return _FloatingLayerB; }
    const Platform::Ref<Platform::RectTransform>& FloatingLayerC() const { return _FloatingLayerC; }
    const Platform::Ref<Platform::RectTransform>& FloatingLayerT() const { return _FloatingLayerT; }
    bool isAwakeInit() const { return _isAwakeInit; }
    bool isInit() const { return _isInit; }
    KivUICacheList* UiCacheList() const { return _UICacheList.get(); }
    bool CanRaycast() const { return _canRaycast; }
    void CanRaycast(bool value) { _canRaycast = value; }
    const Platform::Ref<KivPage>& CurrentPage() const { return _currentPage; }
    // None once the hook's component is gone.
    IKivUILogicInterface* KivUIInterfaceLogic() const;
    // A component that implements the hook (none clears it).
    void KivUIInterfaceLogic(const Platform::Ref<Platform::Component>& value);
    ScaleModeType BGScaleMode() const { return _bgScaleMode; }
    void BGScaleMode(ScaleModeType value);
    BGAlignType BgAlignType() const { return _bgAlignType; }
    void BgAlignType(BGAlignType value);
    Platform::Vec2 BackgroundSize() const { return _bgSize; }
    void BackgroundSize(const Platform::Vec2& value);
    const Platform::Ref<Platform::RectTransform>& background() const { return _background; }
    bool isHideBG() const { return _isHideBG; }
    void isHideBG(bool value);
    const std::shared_ptr<KivSwitchableUIEvent>& onKivSwitchableUIInited() const { return m_onKivSwitchableUIInited; }
    void onKivSwitchableUIInited(std::shared_ptr<KivSwitchableUIEvent> e) { m_onKivSwitchableUIInited = std::move(e); }
    const std::shared_ptr<KivSwitchableUIEvent>& onKivSwitchableUIOpen() const { return m_onKivSwitchableUIOpen; }
    void onKivSwitchableUIOpen(std::shared_ptr<KivSwitchableUIEvent> e) { m_onKivSwitchableUIOpen = std::move(e); }
    const std::shared_ptr<KivSwitchableUIEvent>& onKivSwitchableUIClose() const { return m_onKivSwitchableUIClose; }
    void onKivSwitchableUIClose(std::shared_ptr<KivSwitchableUIEvent> e) { m_onKivSwitchableUIClose = std::move(e); }

    Platform::Vec3 GetWidthBaseMode() const;
    Platform::Vec3 GetHeightBaseMode() const;
    Platform::Vec3 StageScale() const;
    Platform::Vec2 GetStagePostion(const Platform::Ref<Platform::SceneObject>& target) const;

    Platform::Ref<Platform::RectTransform> GetLayerById(int layerId);
    Platform::Ref<Platform::RectTransform> GetLayerByName(const std::string& layerName);
    Platform::Ref<Platform::CanvasGroup> GetLayerCanvasGroupById(int layerId);
    Platform::Ref<Platform::CanvasGroup> GetLayerCanvasGroupByName(const std::string& layerName);
    // The new layer's id; -1 without a stage.
    int AddLayer(const std::string& layerName);
    void RemoveLayer(int layerId);
    void RemoveLayer(const std::string& layerName);
    void ClearLayerChildren(int layerId);
    void ClearLayerChildren(const std::string& layerName);
    void ClearLayerChildren(const Platform::Ref<Platform::RectTransform>& layer);
    void ClearFloatingLayer(bool isTopFloating);
    void ClearSubFloatingLayer(const Platform::Ref<Platform::RectTransform>& SubFloatingLayer, bool isTopFloating);
    void ClearSubFloatingLayer(int SubFloatingLayerId, bool isTopFloating);
    void ClearSubFloatingLayer(const std::string& SubFloatingLayerName, bool isTopFloating);
    Platform::Ref<Platform::SceneObject> GetUIObject(const std::string& objectName, int layerID);
    Platform::Ref<Platform::SceneObject> GetUIObject(const std::string& objectName, const std::string& layerName);
    Platform::Ref<Platform::RectTransform> GetRectTransform(const std::string& objectName, int layerID);

    Platform::Ref<Platform::RawImage> GetBackgroundImage() const;
    // Sets the background's texture when `refObj` is a 2D texture (else clears it); the scale mode
    // becomes envelopeScreen. `mode` and `align` are not used.
    void SetBackgroundImage(const std::shared_ptr<Platform::Object>& refObj, ScaleModeType mode, BGAlignType align);
    void BGFadeIn(float duration);
    void BGFadeOut(float duration);
    void RTFadeIn(float duration);
    void RTFadeOut(float duration);
    void RenderToRT(const std::shared_ptr<Platform::RenderTexture>& renderTex);

    // ---- units
    using LoadDone = OrvaneEngineCore::CallBack<Platform::Ref<Platform::Object>>;
    static constexpr const char* NOSET = "NOSET";
    // The unit of a template path: a closed static cached unit of that name is shown again;
    // otherwise the template is loaded under the root and `loadDone` gets its unit, else the
    // object (none, with an error, when nothing loads).
    void GetUI(const std::string& path, bool async, LoadDone loadDone);
    // The cached unit under `path` itself when its object is active; else none.
    Platform::Ref<KivSwitchableUI> isUiExist(const std::string& path) const;
    void addPageINPool(const Platform::Ref<KivSwitchableUI>& ui);
    void CloseUI(const Platform::Ref<KivSwitchableUI>& ui);
    void SetCurrentPage(const std::string& path);
    Platform::Ref<KivSwitchableUI> getPageFromID(const std::string& id) const;
    // One turn at a time; a call during a turn is ignored.
    void PageTurning(const std::string& newPageId);
    // A new page object put into stage layer `layerId`, turned to once its start completes.
    void PageTurning(const Platform::Ref<Platform::SceneObject>& instancedNewPageGo, int layerId, const std::string& newPageId);
    bool isPageTurning() const { return _isPageTurning; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool FindStage();
    bool FindBackground();
    // The stage, warning when it is missing.
    bool NeedStage();
    Platform::Routine StartedDo(Platform::Ref<KivUIManager> self);
    Platform::Ref<KivUIManager> SelfManager() const;
    // The turn waits for `page`'s fade; its death ends the turn (see Update).
    void AwaitTurn(const Platform::Ref<KivPage>& page);
    void EndPageTurning();
    void CheckAwaitedTurn();

    ScaleModeType _scaleMode = ScaleModeType::noScale;
    Platform::Vec2 _stageSize{960, 640};
    Platform::Ref<Platform::Camera> UICamera_;
    Platform::Ref<Platform::Canvas> _canvas;
    Platform::Vec2 _canvasRectCache{0, 0};
    Platform::Ref<Platform::RectTransform> _Stage;
    Platform::Ref<Platform::RectTransform> _FloatUIBackLayer;
    Platform::Ref<Platform::RectTransform> _UIBackLayer;
    Platform::Ref<Platform::RectTransform> _FloatFrontUIBackLayer;
    Platform::Ref<Platform::RectTransform> _FloatingLayerA, _FloatingLayerB, _FloatingLayerC;
    Platform::Ref<Platform::RectTransform> _FloatingLayerT;
    bool _isAwakeInit = false;
    bool _isInit = false;
    StartedCallBack _onManagerStarted;
    int32_t _startedDoWaitNum = 0;
    int32_t _startedDoWaitMax = 1000;
    std::unique_ptr<KivUICacheList> _UICacheList;
    bool _canRaycast = true;
    Platform::Ref<KivPage> _currentPage;
    bool _isPageTurning = false;
    Platform::Ref<KivPage> _turnAwaited;
    std::string _turnAwaitedName;
    Platform::Ref<Platform::Component> _KivUIInterfaceLogic;
    ScaleModeType _bgScaleMode = ScaleModeType::envelopeScreen;
    BGAlignType _bgAlignType = BGAlignType::center;
    Platform::Vec2 _bgSize{960, 640};
    Platform::Ref<Platform::RectTransform> _renderTexture;
    Platform::Ref<Platform::RectTransform> _background;
    bool _isHideBG = true;
    std::shared_ptr<KivSwitchableUIEvent> m_onKivSwitchableUIInited, m_onKivSwitchableUIOpen, m_onKivSwitchableUIClose;
};

ORVANE_REFLECT(KivUIManager) {
    b.template Base<Platform::Behaviour>();
}
