/*
 * Keeps one manager component on a scene object that survives scene loads, and passes changes of
 * look to the render pipeline it holds. The setters for time, environment and quality store their
 * value and then meet in RefreshEnvironment, which waits until both a pipeline and an environment
 * exist. Each frame LateUpdate settles the draw size, then the screen adaptation, then one step of
 * a running cross-fade. Initialize has to run before Instance can return a manager. The helpers at
 * the end convert screen points of the main camera by the manager's draw-buffer scale.
 */
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"

#include <cmath>
#include <string>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/Lights/MultiLightManager.h"
#include "OrvaneEngine/render/Tools/FrameBufferCopy.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Log;

// Copies the list, changes the copy and swaps it in, so a list already being walked stays as it
// was. Ids start at 1 and count up, so a removed id is not handed out again.
int QualityChangeEvent::Add(GetCurrentGraphicsQuality listener) {
    auto list = std::make_shared<List>(*list_);
    const int id = next_++;
    list->emplace_back(id, std::move(listener));
    list_ = std::move(list);
    return id;
}

// An id that is not in the list just leaves an equal copy behind.
void QualityChangeEvent::Remove(int id) {
    auto list = std::make_shared<List>();
    for (const auto& entry : *list_)
        if (entry.first != id) list->push_back(entry);
    list_ = std::move(list);
}

// A listener added during a raise first runs at the next one, and one removed during it is still
// called if its turn had not come. Empty functions are skipped.
void QualityChangeEvent::Raise() const {
    const auto list = list_;  // a listener may replace the list while we walk this one
    for (const auto& entry : *list)
        if (entry.second) entry.second();
}

void OrvaneGraphicsManager::Initialize(std::shared_ptr<OrvanePipeline> pipeline, Platform::Ref<Platform::Camera> camera) {
    if (!pipeline) pipeline = std::make_shared<OrvanePipeline>();
    if (!camera) camera = Platform::Camera::main();
    if (!_instance) {
        auto object = Platform::SceneObject::Create("OrvaneGraphicsManager");
        _instance = object->AddComponent<OrvaneGraphicsManager>();
        Platform::DontDestroyOnLoad(object);
    }
    auto& manager = *_instance;
    // The old pipeline is released before the new one is initialised. If the caller passes the
    // pipeline already in use, the argument keeps it alive through the reset, and it is released
    // and then initialised again.
    if (manager._pipeline) {
        manager._pipeline->Release();
        manager._pipeline.reset();
    }
    manager.MainCamera = camera;
    // Without any camera there is no target to read: the base renderer then makes its own camera.
    manager.OutputTarget = camera ? camera->targetTexture : nullptr;
    if (!camera) Log::Warning("OrvaneGraphicsManager: no camera given and no main camera; drawing to the screen");
    // Done by hand because RefreshEnvironment returns early while no pipeline is stored. The time
    // is set first so that the pipeline receives the environment at the current hour.
    manager._environment->SetTime(manager._environmentTime);
    pipeline->Initialize(manager.OutputTarget);
    pipeline->UpdateEnvironment(manager._environment);
    // Stored last: if a call above throws, the manager is left without a pipeline, and LateUpdate
    // skips the pipeline work.
    manager._pipeline = std::move(pipeline);
}

OrvaneGraphicsManager* OrvaneGraphicsManager::Instance() {
    auto* manager = _instance.get();
    if (!manager) Log::Error("GraphicsManager has not be initialized! Call 'Initialize' first.");
    return manager;
}

// A null argument releases the current pipeline and leaves none. The environment is not sent here;
// it reaches the new pipeline with the next RefreshEnvironment.
void OrvaneGraphicsManager::Pipeline(std::shared_ptr<OrvanePipeline> pipeline) {
    if (_pipeline && pipeline != _pipeline) _pipeline->Release();
    _pipeline = std::move(pipeline);
    if (_pipeline) _pipeline->Initialize(OutputTarget);
}

// The tier is stored first, so a listener that reads GraphicsQuality sees the new one, and the
// pipeline already has it by then. Listeners are called even without a pipeline.
void OrvaneGraphicsManager::GraphicsQuality(EGraphicsQuality quality) {
    _quality = quality;
    if (_pipeline) _pipeline->UpdateQuality(quality);
    OnQualityChangeMessage.Raise();
    RefreshEnvironment();
}

void OrvaneGraphicsManager::EnvironmentTime(float hour) {
    // While a cross-fade is running, LateUpdate replaces this hour with the fade's own.
    _environmentTime = hour;
    RefreshEnvironment();
}

void OrvaneGraphicsManager::Environment(std::shared_ptr<OrvaneEngine::Environment> env) {
    _environment = std::move(env);
    RefreshEnvironment();
}

// The time must be set before the environment goes to the pipeline, or the pipeline would get the
// look of the previous hour. Without an active scene the light update is skipped.
void OrvaneGraphicsManager::RefreshEnvironment() {
    if (!_pipeline || !_environment) return;
    _environment->SetTime(_environmentTime);
    _pipeline->UpdateEnvironment(_environment);
    MultiLightManager::Instance().SetEnable(_environment->MultiLightEnable);
    if (auto* scene = OVSceneManager::GetActiveScene().get()) {
        MultiLightManager::NeedRefuse();
        MultiLightManager::Instance().Update(*scene);
    }
}

void OrvaneGraphicsManager::SetEnvironment(std::shared_ptr<OrvaneEngine::Environment> env, float time, float duration,
                                           std::function<void()> onComplete) {
    // A null env changes nothing, and a running fade carries on.
    if (!env) return;
    if (duration > 0 && _environment) {
        // Holds env by shared pointer so the target outlives the fade. The final environment and
        // time are stored before the refresh that reads them. The flag is cleared before
        // onComplete, so a callback that starts another fade does not have its flag wiped
        // afterwards.
        auto completion = [this, env, time, onComplete = std::move(onComplete)] {
            _environment = env;
            envInterpolating = false;
            _environmentTime = time;
            RefreshEnvironment();
            if (onComplete) onComplete();
        };
        // Is told whether a fade was already running, so the flag is raised only after this call.
        // In that case _environment is normally the blended one set below, and the new fade starts
        // from the look on screen rather than from the old fade's start.
        envInterpolator.startEnvironmentInterpolate(_environment, env, duration, _environmentTime, time,
                                                    std::move(completion), envInterpolating);
        envInterpolating = true;
        _environment = envInterpolator.TempEnvironment();
        return;
    }
    // Stops LateUpdate from stepping a fade that is still running, which would otherwise overwrite
    // the time stored here.
    envInterpolating = false;
    _environment = std::move(env);
    _environmentTime = time;
    RefreshEnvironment();
}

// Leaving KeepHorizontall resets the camera's projection, because ApplyAdaptedProjection had put
// its own matrix there and it would otherwise stay.
void OrvaneGraphicsManager::AdaptMode(EScreenAdaptMode mode) {
    _adaptMode = mode;
    if (mode == EScreenAdaptMode::KeepHorizontall) {
        _isUseKeepHorizontall = true;
    } else {
        _isUseKeepHorizontall = false;
        if (auto* camera = MainCamera.get()) camera->ResetProjectionMatrix();
    }
}

Platform::RenderTextureFormat OrvaneGraphicsManager::GetDrawBufferFormat() {
    using F = Platform::RenderTextureFormat;
    // The device is asked on the first call, and later calls return the stored format. If the
    // stored format fails, ARGBHalf is tried, and if that fails too, ARGB32 is taken without a
    // check. SetDrawBufferFormat does not raise the flag again, so a format set after the first
    // call is returned as given.
    if (_bCheckDrawBufferFormat) {
        _bCheckDrawBufferFormat = false;
        if (!CheckSupportsRenderTextureFormat::Check(_DrawBufferFormat)) {
            Log::Warning("RGB111110Float is not supported!");
            if (CheckSupportsRenderTextureFormat::Check(F::ARGBHalf)) {
                _DrawBufferFormat = F::ARGBHalf;
            } else {
                _DrawBufferFormat = F::ARGB32;
                Log::Warning("ARGBHalf is not supported!");
            }
        }
    }
    return _DrawBufferFormat;
}

void OrvaneGraphicsManager::SetShaderKeyWordEnable(const std::string& keyName) {
    // Returning when there is nothing to change keeps the debug log to real switches.
    if (Platform::Shader::IsKeywordEnabled(keyName)) return;
    Platform::Shader::EnableKeyword(keyName);
    if (IsDebug) Log::Error("打开ShaderKeyWord:" + keyName);
}

void OrvaneGraphicsManager::SetShaderKeyWordDisable(const std::string& keyName) {
    if (!Platform::Shader::IsKeywordEnabled(keyName)) return;
    Platform::Shader::DisableKeyword(keyName);
    if (IsDebug) Log::Error("关闭ShaderKeyWord:" + keyName);
}

// A repeated call with the same state returns at once, so Pause and Continue reach the renderers
// in turn. A hook may be unset or give null, and either is skipped.
void OrvaneGraphicsManager::SetPause(bool b) {
    if (b == _isPipelinePauseing) return;
    auto& hooks = SceneLayers::Hooks();
    IImpostorRunner* snapshot = hooks.impostorSnapshot ? hooks.impostorSnapshot() : nullptr;
    IImpostorRunner* atlas = hooks.impostorAtlas ? hooks.impostorAtlas() : nullptr;
    if (b) {
        if (snapshot) snapshot->Pause();
        if (atlas) atlas->Pause();
        // Renderers are paused from last to first and continued from first to last.
        if (_pipeline)
            for (auto it = _pipeline->Renders.rbegin(); it != _pipeline->Renders.rend(); ++it)
                if (auto* r = it->get()) r->Pause();
    } else {
        if (snapshot) snapshot->Continue();
        if (atlas) atlas->Continue();
        if (_pipeline)
            for (const auto& renderer : _pipeline->Renders)
                if (auto* r = renderer.get()) r->Continue();
    }
    _isPipelinePauseing = b;
}

// Drops the pipeline and the camera but keeps the manager object with its quality and environment.
// IsInited stays true, and the next Initialize rebinds the same manager.
void OrvaneGraphicsManager::Release() {
    auto* manager = _instance.get();
    if (!manager) return;
    if (manager->_pipeline) {
        manager->_pipeline->Release();
        manager->_pipeline.reset();
    }
    manager->MainCamera = nullptr;
    manager->_environmentTime = -1;
}

void OrvaneGraphicsManager::RefreshImpostor() {
    auto& hooks = SceneLayers::Hooks();
    if (auto* instanced = hooks.instancedRenderer ? hooks.instancedRenderer() : nullptr)
        instanced->ForceUpdateAllGeometryInstancingGroup();
}

void OrvaneGraphicsManager::CameraShake(float duration, float intensity) {
    (void)duration;
    (void)intensity;
    throw OrvaneEngineCore::NotImplementedException("CameraShake");
}

void OrvaneGraphicsManager::Reset() {
    if (auto manager = _instance) Platform::DestroyNow(manager->gameObject());
    _instance = nullptr;
    IsDebug = false;
    EditorMode = true;
    OnQualityChangeMessage.Clear();
    // The default format and the raised flag go together, so the next GetDrawBufferFormat asks the
    // device afresh.
    _DrawBufferFormat = Platform::RenderTextureFormat::RGB111110Float;
    _bCheckDrawBufferFormat = true;
}

bool OrvaneGraphicsManager::DrawSize(int& width, int& height) {
    const float scale = DrawBufferScale;
    const double w = static_cast<double>(Platform::Screen::width()) * scale;
    const double h = static_cast<double>(Platform::Screen::height()) * scale;
    // A scale of 0 or less, NaN, or one leaving less than a pixel gives no size render textures
    // accept (and NaN no defined truncation): keep the last size, warn once per such scale.
    if (!(w >= 1 && h >= 1 && w < 1e8 && h < 1e8)) {
        // NaN never equals itself, so without the isnan pair a NaN scale would log a warning every
        // frame.
        const bool same = scaleWarned_ && (warnedScale_ == scale || (std::isnan(warnedScale_) && std::isnan(scale)));
        if (!same) {
            scaleWarned_ = true;
            warnedScale_ = scale;
            Log::Warning("OrvaneGraphicsManager: DrawBufferScale " + std::to_string(scale) +
                         " gives no draw size; keeping " + std::to_string(_adaptWidth) + " x " +
                         std::to_string(_adaptHeight));
        }
        return false;
    }
    width = static_cast<int>(w);
    const int truncated = static_cast<int>(h);
    // Rounds an odd height up to the next even one: a screen height of 1082 at scale 0.5 gives
    // 541, then 542, while 540 stays 540. The width is only truncated.
    height = (truncated + 1) / 2 * 2;
    return true;
}

void OrvaneGraphicsManager::ApplyAdaptedProjection() {
    auto* camera = MainCamera.get();
    if (!camera) return;
    const float f = camera->fieldOfView, n = camera->nearClipPlane, fa = camera->farClipPlane;
    const float sh = static_cast<float>(Platform::Screen::height()), sw = static_cast<float>(Platform::Screen::width());
    // The matrix is rebuilt only when one of these inputs has moved by more than Epsinon since the
    // last build. The cached values start at 0, so the first call with a real screen size builds
    // it.
    if (std::fabs(f - fov) > Epsinon || std::fabs(n - nearClip) > Epsinon || std::fabs(fa - farClip) > Epsinon ||
        std::fabs(sh - screenHight) > Epsinon || std::fabs(sw - screenWidth) > Epsinon) {
        const float t = std::tan(f * 3.14159265358979f / 180.0f * 0.5f);
        // The half width at the near plane depends on fixAsp and not on the screen, so the
        // horizontal view stays fixed and the vertical one adapts. With a 60 degree field of view
        // and fixAsp 16/9, a 16:9 screen keeps 60 degrees vertically, and a 4:3 screen opens to
        // about 75.
        const float halfW = fixAsp * n * t;
        const float halfH = fixAsp * (sh / sw) * n * t;
        Platform::Mat4 m;
        if (camera->orthographic) {
            m(0, 0) = 1 / halfW;
            m(1, 1) = 1 / halfH;
            m(2, 2) = 2 / (n - fa);
            m(2, 3) = (n + fa) / (n - fa);
            m(3, 3) = 1;
        } else {
            m(0, 0) = n / halfW;
            m(1, 1) = n / halfH;
            // Maps the near plane to depth -1 and the far plane to 1. With n = 1 and fa = 3 the
            // two terms are -2 and -3: at z = -1 that gives -1 over w = 1, and at z = -3 it gives
            // 3 over w = 3.
            m(2, 2) = (n + fa) / (n - fa);
            m(2, 3) = 2 * fa * n / (n - fa);
            m(3, 2) = -1;
        }
        _projMatAdapt = m;
        fov = f, nearClip = n, farClip = fa, screenHight = sh, screenWidth = sw;
    }
    // Set on every call, even when the matrix was not rebuilt, so another projection put on the
    // camera in between does not last.
    camera->projectionMatrix(_projMatAdapt);
}

void OrvaneGraphicsManager::LateUpdate() {
    if (_pipeline) {
        int width = 0, height = 0;
        // The stored size starts at 0 by 0, so the first valid size always counts as a change.
        // After that the pipeline is resized only when a side differs.
        if (DrawSize(width, height) && (width != _adaptWidth || height != _adaptHeight)) {
            _adaptWidth = width;
            _adaptHeight = height;
            _pipeline->Resize(width, height);
            FrameBufferCopy::Instance().ReSize(DrawBufferScale);
        }
        // CurrentMode decides: a mode given straight to AdaptMode lasts only until this line finds
        // the two different.
        if (CurrentMode != _adaptMode) AdaptMode(CurrentMode);
        if (_isUseKeepHorizontall) ApplyAdaptedProjection();
    }
    // Outside the pipeline test, so a fade keeps advancing without a pipeline.
    if (envInterpolating) {
        envInterpolator.interpolate(info);
        // Asked again because the step may have run the completion, which clears the flag and
        // stores the final time; info.time must not overwrite that.
        if (envInterpolating) {
            _environmentTime = info.time;
            if (info.refresh) RefreshEnvironment();
        }
    }
}

// CameraScaleHelper

namespace {
// Only the manager's main camera draws into the scaled buffer, so any other camera, or having no
// manager, gives 1.
float ScaleFor(const Platform::Camera& camera) {
    auto* manager = OrvaneGraphicsManager::Instance();
    return manager && manager->MainCamera.get() == &camera ? manager->DrawBufferScale : 1.0f;
}
}  // namespace

Platform::Ray CameraScaleHelper::OVScreenPointToRay(const Platform::Camera& currentCamera, Platform::Vec3 position) {
    const float scale = ScaleFor(currentCamera);
    // Screen pixels become draw-buffer pixels: at scale 0.5 the point (800, 600) is looked up at
    // (400, 300).
    if (scale != 1.0f) position = position * scale;
    return currentCamera.ScreenPointToRay(position);
}

Platform::Vec3 CameraScaleHelper::OVScreenToWorldPoint(const Platform::Camera& currentCamera, Platform::Vec3 position) {
    const float scale = ScaleFor(currentCamera);
    if (scale != 1.0f) position = position * scale;
    return currentCamera.ScreenToWorldPoint(position);
}

Platform::Vec3 CameraScaleHelper::OVWorldToScreenPoint(const Platform::Camera& currentCamera, const Platform::Vec3& position) {
    const float scale = ScaleFor(currentCamera);
    Platform::Vec3 screen = currentCamera.WorldToScreenPoint(position);
    // The way back divides, so at scale 0.5 the buffer point (400, 300) is returned as (800, 600).
    if (scale != 1.0f) screen = screen / scale;
    return screen;
}

}  // namespace OrvaneEngine
