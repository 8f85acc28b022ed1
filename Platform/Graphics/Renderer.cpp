#include "Platform/Graphics/Renderer.h"

#include <algorithm>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Scene/Player.h"

namespace Platform {

ORVANE_REGISTER(MeshFilter);
ORVANE_REGISTER(MeshRenderer);

namespace {
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> all;
    return all;
}
FrameRecord& Slot(int i) {
    static FrameRecord records[2];
    return records[i];
}
int current = 0;
}  // namespace

Renderer::Renderer() {
    GraphicsDevice::Install();
    Registry().push_back(this);
}
Renderer::Renderer(const Renderer& other) : Behaviour(other), sharedMaterial(other.sharedMaterial) {
    GraphicsDevice::Install();
    Registry().push_back(this);
}
Renderer::~Renderer() {
    auto& all = Registry();
    all.erase(std::find(all.begin(), all.end(), this));
}
const std::vector<Renderer*>& Renderer::All() { return Registry(); }

std::shared_ptr<Material> Renderer::material() {
    if (!sharedMaterial) return nullptr;
    if (own_ != sharedMaterial) {
        auto copy = std::make_shared<Material>(*sharedMaterial);
        copy->name = sharedMaterial->name + " (Instance)";
        own_ = sharedMaterial = copy;
    }
    return own_;
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
    auto f = GetComponent<MeshFilter>();
    return f ? f->sharedMesh : nullptr;
}

std::vector<CensusEntry> FrameRecord::CensusOf(const std::string& objectName) const {
    std::vector<CensusEntry> out;
    for (const auto& e : census_)
        if (e.objectName == objectName) out.push_back(e);
    return out;
}

const FrameRecord& GraphicsDevice::record() { return Slot(current); }
const FrameRecord& GraphicsDevice::previousRecord() { return Slot(1 - current); }

void GraphicsDevice::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Player::AddStage(FrameStage::PostLateUpdate, "census", [] {
        current = 1 - current;
        auto& census = Slot(current).census_;
        census.clear();
        for (Renderer* r : Registry()) {
            if (r->IsDestroyed() || !r->isActiveAndEnabled()) continue;
            auto mesh = r->drawnMesh();
            if (!mesh || mesh->IsDestroyed()) continue;
            CensusEntry e;
            for (const auto& c : r->owner()->GetComponents<Renderer>())
                if (c.get() == r) e.renderer = c;
            e.mesh = mesh;
            if (r->sharedMaterial) e.material = r->sharedMaterial;
            e.vertexCount = mesh->vertexCount();
            e.objectName = r->owner()->name;
            census.push_back(std::move(e));
        }
    });
}

}  // namespace Platform
