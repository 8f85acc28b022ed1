#pragma once
// Planar reflection (and refraction) of an ocean: per source camera a hidden camera that sees the
// scene mirrored in the water plane, clipped at it, into one shared small target. The cameras
// render by themselves one depth step before their source; Render only updates their matrices,
// once a frame from the ocean's late step. CameraPlaneView finds where a camera's view meets a
// horizontal sea plane. Main thread only.
#include <map>
#include <memory>

#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Math/Plane.h"
#include "Platform/Math/Ray.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class OceanReflectionAndRefraction {
public:
    // A source camera and the extra camera made for it; keyed by the source's instance id, so a
    // destroyed source is seen as gone rather than as a reused address.
    struct CameraPair {
        Platform::Ref<Platform::Camera> source;
        Platform::Ref<Platform::Camera> camera;
    };

    Platform::Ref<Platform::SceneObject> m_pRoot;
    bool renderReflection = true;
    bool renderRefraction = true;
    int32_t renderTexWidth = 256;
    int32_t renderTexHeight = 128;
    float m_ClipPlaneOffset = 0.07f;
    std::shared_ptr<Platform::RenderTexture> m_ReflectionTexture;
    std::shared_ptr<Platform::RenderTexture> m_RefractionTexture;
    std::map<int, CameraPair> m_ReflectionCameras;
    std::map<int, CameraPair> m_RefractionCameras;
    int32_t m_OldReflectionTextureSize = 0;
    int32_t m_OldRefractionTextureSize = 0;
    int renderLayers = -1;
    bool renderByUpdate = false;

    OceanReflectionAndRefraction() = default;
    OceanReflectionAndRefraction(const OceanReflectionAndRefraction&) = delete;
    OceanReflectionAndRefraction& operator=(const OceanReflectionAndRefraction&) = delete;

    void SetState(bool bReflection, bool bRefraction);
    void Render(const Platform::Ref<Platform::Camera>& cam, const Platform::Ref<Platform::SceneObject>& parent,
                float seaLevel, float offset);
    std::shared_ptr<Platform::RenderTexture> GetReflectionTexture() const { return m_ReflectionTexture; }
    std::shared_ptr<Platform::RenderTexture> GetRefractionTexture() const { return m_RefractionTexture; }
    // Every extra camera's object at the end of the frame, both targets at once.
    void ClearAll();

    void CreateWaterObjects(const Platform::Ref<Platform::Camera>& currentCamera,
                            Platform::Ref<Platform::Camera>& reflectionCamera,
                            Platform::Ref<Platform::Camera>& refractionCamera);
    static void UpdateCameraModes(const Platform::Camera& src, Platform::Camera* dest);
    // The planar mirror of (x, y, z, w) written into reflectionMat (other entries kept).
    static void CalculateReflectionMatrix(Platform::Mat4& reflectionMat, const Platform::Vec4& plane);
    Platform::Vec4 CameraSpacePlane(const Platform::Mat4& m, const Platform::Vec3& pos, const Platform::Vec3& normal,
                                    float sideSign, float offset) const;
    static void CopySky(const Platform::Camera& src, Platform::Camera& dest);

private:
    // Drops the pairs whose source camera is gone, destroying their cameras' objects at once.
    static void DropOrphans(std::map<int, CameraPair>& cameras);
    void MakeTarget(std::shared_ptr<Platform::RenderTexture>& target, int32_t& oldSize, bool floatColour,
                    const std::string& name);
};

// On a mirrored camera: faces are culled inverted while it renders.
class CullingScript : public Platform::Behaviour {
public:
    bool oldCulling = false;
    void OnPreRender() override;
    void OnPostRender() override;
};
ORVANE_REFLECT(CullingScript) { b.template Base<Platform::Behaviour>(); }

struct CameraPlaneView {
    // The view corners on the plane, in viewport order (0, 0), (1, 0), (0, 1), (1, 1).
    static Platform::Vec3 corners[4];

    // The view's centre on y = seaLevel, held within maxDis / 2 of the point under the camera;
    // false (vPos unchanged) when a corner ray misses the plane.
    static bool GetCameraPos(Platform::Vec3& vPos, const Platform::Camera& viewCamera, float seaLevel, float maxDis);
    static bool GetPlaneCorners(const Platform::Vec3& normal, const Platform::Vec3& planePoint,
                                const Platform::Camera& camera, Platform::Vec3 (&out)[4]);
    // False at the first corner ray that misses: that corner is zero, later ones are left.
    static bool GetPlaneCorners(const Platform::Plane& plane, const Platform::Camera& camera, Platform::Vec3 (&out)[4]);
    static bool GetRayPlaneIntersection(const Platform::Plane& plane, const Platform::Ray& ray,
                                        Platform::Vec3& intersection);
    static bool GetRayPlaneIntersection(const Platform::Vec3& normal, const Platform::Vec3& planePoint,
                                        const Platform::Ray& ray, Platform::Vec3& intersection);
    // Debug view: the four corners on y = seaLevel joined in red.
    static void Render(const Platform::Camera& viewCamera, float seaLevel);
};

}  // namespace OrvaneEngine
