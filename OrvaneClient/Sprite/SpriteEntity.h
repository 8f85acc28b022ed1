#pragma once
// One batch: the sprites of one material merged into one mesh on an object of its own, with
// room for _bufferCount quads (doubling when full, halving below a quarter, never below 8).
#include <memory>
#include <vector>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneClient {

class OVSprite;

class SpriteEntity {
public:
    static constexpr int kMinBufferCount = 8;

    explicit SpriteEntity(const std::shared_ptr<Platform::Material>& material);
    SpriteEntity(const SpriteEntity&) = delete;
    SpriteEntity& operator=(const SpriteEntity&) = delete;

    Platform::Ref<Platform::SceneObject> Entity;
    std::shared_ptr<Platform::Mesh> Mesh;
    std::vector<Platform::Vec3> Vertices;
    std::vector<Platform::Vec2> TexCoords;
    std::vector<Platform::Color> Colors;
    std::vector<int> Indices;

    void AddSprite(OVSprite* sprite);
    void RemoveSprite(OVSprite* sprite);
    int Count() const { return static_cast<int>(_sprites.size()); }
    int bufferCount() const { return _bufferCount; }
    const std::vector<OVSprite*>& sprites() const { return _sprites; }
    // Members' corners in world space, their colours and coordinates, into the mesh.
    void Refresh();
    // Destroys the object and the mesh.
    void Dispose();

private:
    void _InitAttributes();

    int _bufferCount = kMinBufferCount;
    std::vector<OVSprite*> _sprites;
};

}  // namespace OrvaneClient
