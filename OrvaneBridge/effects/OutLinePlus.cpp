/*
 * ModifyMesh first calls getMat to bring the material up to date, then rewrites the mesh's
 * vertices in place, four at a time, so their number and the triangles stay as they were. Start
 * looks up the text, and getMat does so again if there is none yet, so the two may run in either
 * order.
 */
#include "OrvaneBridge/effects/OutLinePlus.h"

#include <cmath>

#include "Platform/Graphics/Material.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/VertexHelper.h"

namespace OrvaneClient::GUI::KivUI::effects {

ORVANE_REGISTER(OutLinePlus);

using Platform::UIVertex;
using Platform::Vec4;

void OutLinePlus::Start() {
    target = GetComponent<Platform::Text>();
    // Only a warning: without a material of its own, getMat writes to the font's.
    if (target && !target->material) Platform::Log::Warning("Text组件必须使用配套的CustomFont Shader材质球");
}

void OutLinePlus::getMat() {
    if (!target) target = GetComponent<Platform::Text>();
    Platform::Text* t = target.get();
    if (!t || !t->font) return;
    const auto& fontMat = t->font->material;
    auto tex = fontMat ? fontMat->GetTexture("_MainTex") : nullptr;
    // The size is read from that texture: without it there is nothing sound to write.
    if (!tex || tex->width <= 0 || tex->height <= 0) return;
    // The fallback is never null here, since the texture above came from it.
    const auto& mat = t->material ? t->material : fontMat;
    mat->SetVector("_size", Vec4{1.f / static_cast<float>(tex->width), 1.f / static_cast<float>(tex->height), 0, 0});
    mat->SetFloat("_Offset", Size);
    mat->SetColor("_ColorT", TextColorTop);
    mat->SetColor("_ColorB", TextColorBottom);
    mat->SetColor("_OutLineColorT", LineColorTop);
    mat->SetColor("_OutLineColorB", LineColorBottom);
}

void OutLinePlus::ModifyMesh(Platform::VertexHelper& vh) {
    if (!IsActive()) return;
    getMat();
    UIVertex first;
    // Also the way out for an empty mesh, which has no vertex 0.
    if (!vh.PopulateUIVertex(first, 0)) return;
    const Vec4& f = first.uv0;
    if (f.x * f.x + f.y * f.y + f.z * f.z + f.w * f.w < 1e-10f) return;
    // Only whole quads: an earlier modifier may have left a count that is no multiple of 4.
    const int quads = vh.currentVertCount() / 4;
    UIVertex q[4];  // top-left, top-right, bottom-right, bottom-left
    for (int k = 0; k < quads; ++k) {
        for (int i = 0; i < 4; ++i) vh.PopulateUIVertex(q[i], 4 * k + i);
        UIVertex &tl = q[0], &tr = q[1], &br = q[2], &bl = q[3];
        // Equal v along the top edge means the glyph lies upright in the texture; otherwise it is
        // stored turned, and v changes along that edge instead.
        const bool upright = tl.uv0.y == tr.uv0.y;

        // The centres and the rectangle are taken before the corner loop, which overwrites q.
        const float cx = (tl.position.x + tr.position.x) / 2, cy = (tl.position.y + br.position.y) / 2;
        float ux, uy;
        Vec4 rect;
        if (upright) {
            ux = tl.uv0.x + std::fabs(tr.uv0.x - tl.uv0.x) / 2;
            uy = tl.uv0.y + std::fabs(br.uv0.y - tl.uv0.y) / 2;
            rect = Vec4{tl.uv0.x, tl.uv0.y, br.uv0.x, br.uv0.y};
        } else {
            ux = br.uv0.x + std::fabs(tr.uv0.x - br.uv0.x) / 2;
            uy = br.uv0.y + std::fabs(bl.uv0.y - br.uv0.y) / 2;
            rect = Vec4{br.uv0.x, br.uv0.y, tl.uv0.x, tl.uv0.y};
        }
        // x is 1 at the left corners, y is 1 at the top ones.
        const Vec4 marks[4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            UIVertex& v = q[i];
            // With the centre at 10, a corner at 14 moves to 16. uv0 grows by the same factor, so
            // the glyph keeps its drawn size inside the larger quad.
            v.position.x = cx + (v.position.x - cx) * Scale;
            v.position.y = cy + (v.position.y - cy) * Scale;
            v.position.z *= Scale;
            v.uv0.x = ux + (v.uv0.x - ux) * Scale;
            v.uv0.y = uy + (v.uv0.y - uy) * Scale;
            v.uv0.z *= Scale;
            v.uv0.w *= Scale;
            v.tangent = rect;
            v.uv1 = marks[i];
            vh.SetUIVertex(v, 4 * k + i);
        }
    }
}

}  // namespace OrvaneClient::GUI::KivUI::effects
