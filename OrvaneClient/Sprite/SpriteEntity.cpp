/*
 * Merges the quads of many sprites into one mesh, so one renderer draws them. Adding and removing
 * sprites changes the member list and the buffer size, while Refresh fills in the actual corners.
 * The position of a sprite in _sprites is also its quad number in the buffers.
 */
#include "OrvaneClient/Sprite/SpriteEntity.h"

#include <algorithm>

#include "OrvaneClient/Sprite/OVSprite.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"

namespace OrvaneClient {

SpriteEntity::SpriteEntity(const std::shared_ptr<Platform::Material>& material) {
    // The editor keeps shaders of bundles apart from its own: bind the one of that name again.
    if (!Platform::Application::isPlaying() && material->shader)
        if (auto again = Platform::Shader::Find(material->shader->name)) material->SetShader(again);
    Entity = Platform::SceneObject::Create("OVSpriteEntity@" + material->name);
    Mesh = std::make_shared<Platform::Mesh>();
    Mesh->name = "OVSpriteMesh@" + material->name;
    Entity->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
    Entity->AddComponent<Platform::MeshFilter>()->sharedMesh = Mesh;
    _bufferCount = kMinBufferCount;
    _InitAttributes();
}

// Rebuilds the arrays for _bufferCount quads: 8 quads take 32 corners and 48 indices. The corners
// stay at zero, and so invisible, until the next Refresh.
void SpriteEntity::_InitAttributes() {
    const size_t corners = 4 * static_cast<size_t>(_bufferCount);
    Vertices.assign(corners, Platform::Vec3{});
    Colors.assign(corners, Platform::Color{1, 1, 1, 1});
    TexCoords.resize(corners);
    Indices.resize(6 * static_cast<size_t>(_bufferCount));
    for (int q = 0; q < _bufferCount; ++q) {
        const int b = 4 * q;
        TexCoords[b] = {0, 0};
        TexCoords[b + 1] = {0, 1};
        TexCoords[b + 2] = {1, 1};
        TexCoords[b + 3] = {1, 0};
        int* i = &Indices[6 * static_cast<size_t>(q)];
        // Two triangles share the edge from corner 1 to corner 3: quad 1 has b = 4 and gets 4, 5,
        // 7 and 7, 5, 6.
        i[0] = b, i[1] = b + 1, i[2] = b + 3, i[3] = b + 3, i[4] = b + 1, i[5] = b + 2;
    }
    Mesh->Clear();
    Mesh->SetVertices(Vertices);
    Mesh->SetUVs(TexCoords);
    Mesh->SetColors(Colors);
    Mesh->SetTriangles(Indices);
}

void SpriteEntity::AddSprite(OVSprite* sprite) {
    if (std::find(_sprites.begin(), _sprites.end(), sprite) != _sprites.end()) return;
    _sprites.push_back(sprite);
    // The ninth sprite takes the room from 8 to 16 quads.
    if (Count() > _bufferCount) {
        _bufferCount *= 2;
        _InitAttributes();
    }
}

void SpriteEntity::RemoveSprite(OVSprite* sprite) {
    auto it = std::find(_sprites.begin(), _sprites.end(), sprite);
    if (it == _sprites.end()) return;
    _sprites.erase(it);
    // With room for 16 it halves at 3 sprites (12 < 16) but not at 4. The gap to the growing point
    // keeps a sprite that comes and goes from rebuilding the mesh each time.
    if (_bufferCount > kMinBufferCount && 4 * Count() < _bufferCount) {
        _bufferCount /= 2;
        _InitAttributes();
        return;
    }
    // After the erase, later sprites have moved down one quad, so the unused one is at index
    // Count(). Zeroed corners collapse it to a point; otherwise its old image would stay on
    // screen.
    const int b = 4 * Count();
    std::fill(Vertices.begin() + b, Vertices.begin() + b + 4, Platform::Vec3{});
}

void SpriteEntity::Refresh() {
    for (size_t i = 0; i < _sprites.size(); ++i) {
        const OVSprite& s = *_sprites[i];
        const Platform::Mat4 m = s.transform()->localToWorldMatrix();
        const size_t b = 4 * i;
        for (int k = 0; k < 4; ++k) {
            // Corners are stored in world space, so the batch object and its parents must keep an
            // identity transform.
            Vertices[b + k] = m.MultiplyPoint3x4(s.Vertices[k]);
            Colors[b + k] = s.Colors[k];
            TexCoords[b + k] = s.TexCoords[k];
        }
    }
    Mesh->SetVertices(Vertices);
    Mesh->SetUVs(TexCoords);
    Mesh->SetColors(Colors);
    Mesh->RecalculateBounds();
}

void SpriteEntity::Dispose() {
    if (auto e = Entity.lock()) Platform::Destroy(Entity);
    if (Mesh) Platform::DestroyAsset(*Mesh);
    _sprites.clear();
}

}  // namespace OrvaneClient
