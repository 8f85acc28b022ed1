#pragma once
// A list of draw commands recorded once and run later: by a camera at one of its events
// (Camera::AddCommandBuffer) or at once (Graphics::ExecuteCommandBuffer). Commands keep the
// objects they name; a material's values are read when the buffer runs, not when it is recorded.
// Every run lands in the frame record between BufferBegin and BufferEnd items (the buffer's
// name and event), each command as the immediate call it stands for.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"

namespace Platform {

class Material;
class Mesh;
class RenderTexture;
class Texture;

class CommandBuffer {
public:
    enum class Kind : uint8_t { SetRenderTarget, ClearRenderTarget, SetGlobal, Blit, DrawMesh, SetViewProjection, SetViewport };

    struct Command {
        Kind kind = Kind::SetRenderTarget;
        std::shared_ptr<RenderTexture> color, depth;  // SetRenderTarget (null colour: the screen); Blit's destination
        RenderBufferLoadAction load = RenderBufferLoadAction::Load;
        RenderBufferStoreAction store = RenderBufferStoreAction::Store;
        bool clearDepth = false, clearColor = false;  // ClearRenderTarget
        Color background;
        int property = -1;  // SetGlobal
        GlobalType globalType = GlobalType::None;
        std::vector<float> values;
        std::shared_ptr<Texture> texture;  // SetGlobal (Texture); Blit's source
        std::shared_ptr<Material> material;
        std::shared_ptr<Mesh> mesh;
        int submesh = 0;
        int pass = -1;  // Blit and DrawMesh; -1 every pass for a blit
        Mat4 matrix;    // DrawMesh's model matrix; SetViewProjection's view
        Mat4 projection;
        Rect viewport;
    };

    CommandBuffer() = default;
    explicit CommandBuffer(std::string bufferName) : name(std::move(bufferName)) {}

    std::string name;

    // Forgets every command (the name stays); capacity is kept.
    void Clear() { commands_.clear(); }

    // Binds colour and depth buffers (depth null: the colour's own) with the actions.
    void SetRenderTarget(std::shared_ptr<RenderTexture> color, std::shared_ptr<RenderTexture> depth,
                         RenderBufferLoadAction load, RenderBufferStoreAction store);
    void SetRenderTarget(std::shared_ptr<RenderTexture> color) {
        SetRenderTarget(std::move(color), nullptr, RenderBufferLoadAction::Load, RenderBufferStoreAction::Store);
    }
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& background);

    void SetGlobalFloat(std::string_view name, float value);
    void SetGlobalInt(std::string_view name, int value);
    void SetGlobalColor(std::string_view name, const Color& value);
    void SetGlobalVector(std::string_view name, const Vec4& value);
    void SetGlobalMatrix(std::string_view name, const Mat4& value);
    // Null records a global texture of none.
    void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> value);

    // The renderer's blit (Graphics::Blit) when the buffer runs.
    void Blit(std::shared_ptr<Texture> source, std::shared_ptr<RenderTexture> dest, std::shared_ptr<Material> mat = nullptr,
              int pass = -1);
    // One draw of the mesh with the material's pass (-1 as 0), as Material::SetPass and
    // Graphics::DrawMeshNow would make it.
    void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material, int submesh = 0,
                  int pass = -1);
    // The matrices the buffer's later draws are transformed with, until the buffer ends.
    void SetViewProjectionMatrices(const Mat4& view, const Mat4& projection);
    void SetViewport(const Rect& pixels);

    const std::vector<Command>& commands() const { return commands_; }
    size_t commandCount() const { return commands_.size(); }

private:
    Command& Add(Kind kind);
    std::vector<Command> commands_;
};

}  // namespace Platform
