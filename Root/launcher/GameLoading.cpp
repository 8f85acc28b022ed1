#include "Root/launcher/GameLoading.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Bundle.h"
#include "Platform/Math/NumberFormat.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/Launcher.h"
#include "Root/launcher/VornLauncher.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Update/GamePatchCache.h"

ORVANE_REGISTER(GameLoading);

namespace {
namespace Core = OrvaneEngineCore;

template <typename C>
Platform::Ref<C> Child(const Platform::Ref<Platform::SceneObject>& root, const std::string& path) {
    auto child = root ? root->FindChild(path) : Platform::Ref<Platform::SceneObject>{};
    auto c = child ? child->template GetComponent<C>() : Platform::Ref<C>{};
    if (!c) Platform::Log::Error("GameLoading: 启动界面缺少子物体 " + path);
    return c;
}

void SetText(const Platform::Ref<Platform::Text>& text, const std::string& value) {
    if (text) text->SetText(value);
}

// The module keys of the app's own launch configuration; none without it.
Platform::ModuleKeys LaunchKeys() {
    std::vector<std::string> texts;
    auto signing = Launcher::Inst ? Launcher::Inst->GetConfigration<ModuleSigningConfigration>() : nullptr;
    if (signing) texts.assign(signing->publicKeys.begin(), signing->publicKeys.end());
    return Platform::ModuleKeys::FromBase64(texts);
}

bool UsesBundles() { return Launcher::Inst && Launcher::Inst->UsedAssetBundle && !Platform::Application::isEditor(); }
}  // namespace

GameLoading::LangTable GameLoading::ParseLang(std::string_view text) {
    LangTable table;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() + 1 : end + 2;
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name(line.substr(0, eq));
        if (!table.emplace(name, std::string(line.substr(eq + 1))).second)
            Platform::Log::Warning("GameLoading: 语言表中 " + name + " 重复，保留第一条");
    }
    return table;
}

std::string GameLoading::FormatLang(std::string_view text, const std::vector<double>& params) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            size_t close = text.find('}', i + 1);
            if (close != std::string_view::npos) {
                std::string_view item = text.substr(i + 1, close - i - 1);
                std::string_view digits = item.substr(0, item.find(':'));
                std::string_view format = digits.size() < item.size() ? item.substr(digits.size() + 1) : std::string_view{};
                size_t index = 0;
                bool number = !digits.empty() && digits.size() <= 3;
                for (char c : digits) {
                    number = number && c >= '0' && c <= '9';
                    index = index * 10 + static_cast<size_t>(c - '0');
                }
                if (number && index < params.size()) {
                    try {
                        out += format.empty() ? Platform::FormatDouble(params[index]) : Platform::FormatNumber(params[index], format);
                        i = close;
                        continue;
                    } catch (const std::invalid_argument&) {
                    }
                }
            }
        }
        out += text[i];
    }
    return out;
}

void GameLoading::Awake() {
    Ins = Platform::Ref<GameLoading>(std::static_pointer_cast<GameLoading>(self_.lock()));
    mLauncherLang = textAssetCfg ? ParseLang(textAssetCfg->text()) : LangTable{};
    auto root = gameObject();
    LoadText = Child<Platform::Text>(root, "Canvas/loading/sldierBG/LoadText");
    version = Child<Platform::Text>(root, "Canvas/loading/version");
    mSlider = Child<Platform::Slider>(root, "Canvas/loading/sldierBG/Slider");
    tipRoot = root ? root->FindChild("Canvas/LoadingAlert") : Platform::Ref<Platform::SceneObject>{};
    if (!tipRoot) Platform::Log::Error("GameLoading: 启动界面缺少子物体 Canvas/LoadingAlert");
    tipTitle = Child<Platform::Text>(root, "Canvas/LoadingAlert/Window/Bg/Lbl_Title");
    tipContent = Child<Platform::Text>(root, "Canvas/LoadingAlert/Window/Bg/Lbl_Content");
    btnOk = Child<Platform::Button>(root, "Canvas/LoadingAlert/Window/Bg/Op/Btn_Sure");
    btnCancel = Child<Platform::Button>(root, "Canvas/LoadingAlert/Window/Bg/Op/Btn_Cancel");
    btnOkLabel = Child<Platform::Text>(root, "Canvas/LoadingAlert/Window/Bg/Op/Btn_Sure/Text");
    btnCancelLabel = Child<Platform::Text>(root, "Canvas/LoadingAlert/Window/Bg/Op/Btn_Cancel/Text");
    tipClose = Child<Platform::Button>(root, "Canvas/LoadingAlert/Window/Bg/close");
    if (mSlider) mSlider->value(0);
}

std::string GameLoading::TryGetLang(const std::string& name, const std::vector<double>& params) {
    mTempSb.clear();
    mTempSb += name;
    mTempSb += '_';
    mTempSb += VornSpace::VornSDK::GetLanguage();
    auto it = mLauncherLang.find(mTempSb);
    if (it == mLauncherLang.end()) return mTempSb;
    return params.empty() ? it->second : FormatLang(it->second, params);
}

void GameLoading::ShowTips(const std::string& content, const std::string&, std::function<void()> okAction,
                           std::function<void()> cancelAction, const std::string& okLabel, const std::string& cancelLabel) {
    if (tipRoot) tipRoot->SetActive(true);
    SetText(tipTitle, TryGetLang("title"));
    SetText(tipContent, content);
    auto root = tipRoot;
    if (btnOk) {
        btnOk->onClick.RemoveAllListeners();
        btnOk->onClick.AddListener([root, okAction] {
            if (root) root->SetActive(false);
            if (okAction) okAction();
        });
    }
    SetText(btnOkLabel, okLabel);
    auto cancel = [root, cancelAction] {
        if (root) root->SetActive(false);
        if (cancelAction) cancelAction();
    };
    for (const auto& button : {btnCancel, tipClose}) {
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(cancel);
    }
    SetText(btnCancelLabel, cancelLabel);
}

void GameLoading::RefreshVersion() { SetText(version, VornSpace::GamePatchCache::hotVer.value_or("")); }

void GameLoading::UpdateProgress(float value, const std::string& content) {
    RefreshVersion();
    if (mSlider) mSlider->value(value);
    SetText(LoadText, content);
    Core::Log::Debug("进度：" + Platform::FormatFloat(value) + "/100, mSlider.value:" +
                     (mSlider ? Platform::FormatFloat(mSlider->value()) : std::string("null")) + ",content:" + content);
}

void GameLoading::StartCheckUpdate() { StartRoutine(StartCheck()); }

Platform::Routine GameLoading::StartCheck() {
    co_await Platform::NextFrame();
    const bool used = Launcher::Inst && Launcher::Inst->UsedAssetBundle;
    if (!used || Platform::Application::isEditor()) {
        Core::Log::Debug(std::string("直接跳过热更,UsedAssetBundle:") + (used ? "True" : "False"));
        const float from = mSlider ? mSlider->value() : 0.f;
        // The tween outlives nothing: once the screen is gone its steps do nothing.
        Platform::Ref<GameLoading> self(std::static_pointer_cast<GameLoading>(self_.lock()));
        sliderTween_ = Platform::Tween::To(from, 100.f, 1.0, [this, self](float v) {
            if (!self) return;
            if (mSlider) mSlider->value(v);
            const float shown = mSlider ? mSlider->value() : v;
            SetText(LoadText, TryGetLang("checkUpdate", {std::trunc(shown)}));
        });
        sliderTween_.OnComplete([this, self] {
            if (!self) return;
            SetText(LoadText, TryGetLang("loadWait"));
            LoadComplete();
            sliderTween_.Kill();
        });
    } else {
        CheckSdkUpdate();
    }
    RefreshVersion();
    if (VornLauncher::Ins) VornLauncher::Ins->SendBiStepMsg(-1949);
}

void GameLoading::CheckSdkUpdate() {
    updateRes_ = std::make_shared<UpdateResClass>();
    Platform::Ref<GameLoading> self(std::static_pointer_cast<GameLoading>(self_.lock()));
    updateRes_->Init(self, [self](const std::string& path) {
        if (self) self->OnUpdateFinished(path);
    });
    updateRes_->StartCheck();
}

void GameLoading::OnUpdateFinished(const std::string& path) {
    Core::Log::Debug("热更文件保存路径:" + path);
    AssetBundleManager::AbManager::RESROOT = path;
    LoadComplete();
}

void GameLoading::LoadComplete() {
    UpdateProgress(100, TryGetLang("loadWait"));
    LoadHotDll(&GameLoading::HandOff);
}

std::string GameLoading::GetAbPatch(const std::string& name) {
    const std::string& root = AssetBundleManager::AbManager::RESROOT;
    if (!root.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(root + name, ec)) return root + name;
    }
    return Platform::Application::streamingAssetsPath() + "/" + name;
}

void GameLoading::LoadHotDll(ModuleCallback callback) {
    if (UsesBundles()) {
        const std::string file = kCodeBundle + Platform::Application::bundleSuffix();
        const std::string first = GetAbPatch(file);
        const std::string packed = Platform::Application::streamingAssetsPath() + "/" + file;
        Platform::ModuleExpectation shipped;
        shipped.hotVersion = "";
        if (first != packed) {
            Platform::ModuleExpectation hot;
            hot.appVersion = Platform::Application::version();
            hot.hotVersion = VornSpace::GamePatchCache::GetHotVer();
            hot.rollbackGuard = true;
            if (LoadCopy(first, hot, callback)) return;
        }
        // A damaged or refused hot copy: the packed one, checked alike.
        if (LoadCopy(packed, shipped, callback)) return;
    }
    if (callback) callback(Platform::Module::FindLoaded("Game"));
}

bool GameLoading::LoadCopy(const std::string& path, const Platform::ModuleExpectation& expected, ModuleCallback& callback) {
    const std::string file = std::filesystem::path(path).filename().string();
    Platform::Log::Info("代码包：" + path);
    auto refused = [&] {
        Platform::Log::Error(file + " 加载失败");
        return false;
    };
    auto bundle = Platform::Bundle::LoadFromFile(path);
    if (!bundle) return refused();
    std::string error;
    auto assets = bundle->LoadAllAssets(&error);
    // Every module of the copy is checked before any is mapped: one refusal refuses the copy.
    const Platform::ModuleKeys keys = LaunchKeys();
    std::vector<std::pair<std::string, Platform::VerifiedModule>> verified;
    bool whole = assets.size() == bundle->assets().size();
    for (const auto& asset : assets) {
        auto text = std::dynamic_pointer_cast<Platform::TextAsset>(asset);
        if (!text) {
            Platform::Log::Error("GameLoading: " + path + ": " + (asset ? asset->name : std::string()) + " 不是文本资源");
            whole = false;
            break;
        }
        auto module = Platform::ModuleLoader::Verify(text->name, text->bytes(), keys, path, expected);
        if (!module) {
            whole = false;
            break;
        }
        verified.emplace_back(text->name, std::move(module));
    }
    if (!whole) {
        bundle->Unload(true);
        return refused();
    }

    std::shared_ptr<Platform::Module> game;
    std::vector<Platform::VerifiedModule> setAside;
    for (auto& [name, module] : verified) {
        Core::Log::Info("Assembly:" + name);
        if (name == "BattleSystem") {
            Core::Log::Debug("加载BattleSystem热更");
            (void)Platform::ModuleLoader::Load(std::move(module));
        } else if (name == "Game") {
            Core::Log::Debug("加载Game热更");
            game = Platform::ModuleLoader::Load(std::move(module));
        } else {
            setAside.push_back(std::move(module));
        }
    }
    if (!game) Core::Log::Error("Game.bytes找不到");
    for (auto& module : setAside) {
        const std::string name = module.name();
        auto result = Platform::ModuleLoader::SupplementMetadata(std::move(module), Platform::MetadataMode::Superset);
        Core::Log::Info("补元数据:" + name + "结果:" + Platform::MetadataResultName(result));
    }
    if (callback) callback(game);
    bundle->Unload(true);
    return true;
}

void GameLoading::HandOff(const std::shared_ptr<Platform::Module>& module) {
    Core::Log::Debug("热更代码加载完成,开始初始化资源");
    if (!module) {
        Platform::Log::Error("GameLoading: 没有Game代码模块，无法启动");
        return;
    }
    const Platform::Reflect::TypeInfo* type = module->GetType("MainGameStart");
    if (!type) {
        Platform::Log::Error("GameLoading: 代码模块 " + module->name() + " 中没有类型 MainGameStart，无法启动");
        return;
    }
    if (!Launcher::Inst) {
        Platform::Log::Error("GameLoading: 没有Launcher物体，MainGameStart无法挂载");
        return;
    }
    if (!Platform::AddComponentByName(Launcher::Inst->gameObject(), type->fullName))
        Platform::Log::Error("GameLoading: MainGameStart无法挂载到Launcher");
    else
        ++handOffs;
}
