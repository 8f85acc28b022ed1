#pragma once
// The loading screen's component, on the root of the resource "Launcher/Loading" that the
// launcher instantiates. It owns the start-up screen (progress bar and text, version label, a
// two-button tips dialog) and the launcher's language table, and runs the second half of the
// start-up: one frame after the SDK's init extra data it starts the update check or skips it, then
// loads the code bundle "bytes" + suffix and hands the system to the delivered code's
// MainGameStart on the launcher's object.
//
// Every code module is verified against the keys of the launch configuration's
// ModuleSigningConfigration before any module of its copy is loaded; one refusal refuses the
// copy. Copies are tried in order: the hot-update root's, the read-only folder's, then the modules
// already in the process.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/IO/TextAsset.h"
#include "Platform/Native/Module.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/Widgets.h"
#include "Root/launcher/UpdateResClass.h"

class GameLoading : public Platform::Behaviour {
public:
    using LangTable = std::map<std::string, std::string>;
    using ModuleCallback = std::function<void(std::shared_ptr<Platform::Module>)>;

    static inline Platform::Ref<GameLoading> Ins;
    // How often the delivered code's MainGameStart was attached in this process.
    static inline int handOffs = 0;
    // The code bundle's name; its file is this + Application::bundleSuffix().
    static constexpr const char* kCodeBundle = "bytes";

    std::shared_ptr<Platform::TextAsset> textAssetCfg;
    LangTable mLauncherLang;
    std::string mTempSb;
    Platform::Ref<Platform::Text> LoadText, version;
    Platform::Ref<Platform::Slider> mSlider;
    Platform::Ref<Platform::SceneObject> tipRoot;
    Platform::Ref<Platform::Text> tipTitle, tipContent;
    Platform::Ref<Platform::Button> btnOk, btnCancel;
    Platform::Ref<Platform::Text> btnOkLabel, btnCancelLabel;
    Platform::Ref<Platform::Button> tipClose;

    // The creation step: Ins, the language table, the eleven child paths (each missing one an
    // error line naming it), the slider at 0.
    void Awake() override;

    // Lines split at CR LF, empty ones dropped, each split at its first "="; a line without "="
    // is skipped. A name twice: the first text stays, with a warning.
    static LangTable ParseLang(std::string_view text);
    // "{i}" and "{i:format}" (the number formats of FormatNumber) replaced by params[i]; any
    // other brace, an index past the params or an unknown format is kept as written.
    static std::string FormatLang(std::string_view text, const std::vector<double>& params);

    // The text of name + "_" + the SDK's language, formatted when params are given; that composed
    // name itself when the table has no such entry.
    std::string TryGetLang(const std::string& name, const std::vector<double>& params = {});
    // errorDesc is accepted and not shown. A new question replaces the previous one's actions.
    void ShowTips(const std::string& content, const std::string& errorDesc, std::function<void()> okAction,
                  std::function<void()> cancelAction, const std::string& okLabel, const std::string& cancelLabel);
    void UpdateProgress(float value, const std::string& content);

    // For the delivered code; the launcher starts StartCheck from its SDK bridge.
    void StartCheckUpdate();
    virtual Platform::Routine StartCheck();
    // A new update flow, its completion step OnUpdateFinished; kept in updateRes.
    void CheckSdkUpdate();
    // The update flow's completion step: the hot-update root, then LoadComplete.
    void OnUpdateFinished(const std::string& path);
    void LoadComplete();
    // A hot copy must be signed for this app version, the SDK's hot version and a counter no
    // older than the highest loaded; the read-only folder's copy is the shipped one (no hot
    // version) and is not held to the counter, so it stays the fallback after any update.
    void LoadHotDll(ModuleCallback callback);
    // AbManager::RESROOT + name when that file is there, else the read-only folder's.
    static std::string GetAbPatch(const std::string& name);
    // Adds the module's MainGameStart to the launcher's object; an error line naming what is
    // missing when there is no module or no such type.
    static void HandOff(const std::shared_ptr<Platform::Module>& module);

    const Platform::Tween& sliderTween() const { return sliderTween_; }
    // The last update flow this screen started.
    const std::shared_ptr<UpdateResClass>& updateRes() const { return updateRes_; }

private:
    // One copy of the code bundle: false (its reasons logged) when it cannot be opened or any of
    // its modules is refused, and nothing of it is loaded then.
    bool LoadCopy(const std::string& path, const Platform::ModuleExpectation& expected, ModuleCallback& callback);
    void RefreshVersion();

    Platform::Tween sliderTween_;
    std::shared_ptr<UpdateResClass> updateRes_;
};
ORVANE_REFLECT(GameLoading) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(textAssetCfg), Platform::Reflect::Saved);
}
