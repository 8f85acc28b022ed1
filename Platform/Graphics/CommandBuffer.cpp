/*
 * Records rendering work as a list of plain commands and runs none of it here. Each recording
 * method appends one command through Add and then fills just the fields its kind uses. The others
 * keep their defaults, so a reader has to look at kind, and for globals at globalType, before it
 * reads a field. Textures, meshes and materials are held by shared pointer and live at least as
 * long as the command, while numbers and matrices are copied at the call.
 */
#include "Platform/Graphics/CommandBuffer.h"

#include <cstring>

#include "Platform/Graphics/Shader.h"

namespace Platform {

// The reference points into commands_, and the next Add may move the whole vector. Callers
// therefore finish filling one command before they add another.
CommandBuffer::Command& CommandBuffer::Add(Kind kind) {
    commands_.emplace_back();
    commands_.back().kind = kind;
    return commands_.back();
}

void CommandBuffer::SetRenderTarget(std::shared_ptr<RenderTexture> color, std::shared_ptr<RenderTexture> depth,
                                    RenderBufferLoadAction load, RenderBufferStoreAction store) {
    Command& c = Add(Kind::SetRenderTarget);
    c.color = std::move(color);
    c.depth = std::move(depth);
    c.load = load;
    c.store = store;
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const Color& background) {
    Command& c = Add(Kind::ClearRenderTarget);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.background = background;
}

void CommandBuffer::SetGlobalFloat(std::string_view n, float value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Float;
    c.values = {value};
}

void CommandBuffer::SetGlobalInt(std::string_view n, int value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Int;
    // The integer's bits travel unchanged in a float slot; it is not converted. Value 1 is stored
    // as the bit pattern 0x00000001, not as 1.0f, so a reader has to copy the bits back into an
    // int.
    float bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    c.values = {bits};
}

void CommandBuffer::SetGlobalColor(std::string_view n, const Color& value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Color;
    c.values = {value.r, value.g, value.b, value.a};
}

void CommandBuffer::SetGlobalVector(std::string_view n, const Vec4& value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Vector;
    c.values = {value.x, value.y, value.z, value.w};
}

void CommandBuffer::SetGlobalMatrix(std::string_view n, const Mat4& value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Matrix;
    // A matrix global uses the field DrawMesh also uses and leaves values empty.
    c.matrix = value;
}

void CommandBuffer::SetGlobalTexture(std::string_view n, std::shared_ptr<Texture> value) {
    Command& c = Add(Kind::SetGlobal);
    c.property = Shader::PropertyToID(n);
    c.globalType = GlobalType::Texture;
    c.texture = std::move(value);
}

void CommandBuffer::Blit(std::shared_ptr<Texture> source, std::shared_ptr<RenderTexture> dest, std::shared_ptr<Material> mat,
                         int pass) {
    Command& c = Add(Kind::Blit);
    c.texture = std::move(source);
    // The destination shares the colour field with SetRenderTarget, and depth stays null.
    c.color = std::move(dest);
    c.material = std::move(mat);
    c.pass = pass;
}

void CommandBuffer::DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material, int submesh,
                             int pass) {
    Command& c = Add(Kind::DrawMesh);
    c.mesh = std::move(mesh);
    c.matrix = matrix;
    c.material = std::move(material);
    c.submesh = submesh;
    c.pass = pass;
}

void CommandBuffer::SetViewProjectionMatrices(const Mat4& view, const Mat4& projection) {
    Command& c = Add(Kind::SetViewProjection);
    c.matrix = view;
    c.projection = projection;
}

void CommandBuffer::SetViewport(const Rect& pixels) {
    Command& c = Add(Kind::SetViewport);
    c.viewport = pixels;
}

}  // namespace Platform
