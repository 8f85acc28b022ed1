// Rich-text markup from chat and other players: the first byte picks settings, the rest are
// UTF-16 units (little-endian pairs). Sets the text, rebuilds, and clicks inside a link box.
// The format error of a quad size is the one exception allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Routine.h"
#include "Platform/UI/Canvas.h"

using namespace Platform;

namespace {

// Feeds arbitrary markup to one rich-text component, rebuilds it and simulates a click on the
// first link that has a box. The component, its canvas and a one-sprite atlas are built once and
// shared by all inputs, so each run overwrites the settings and the text. No frame loop runs, so
// canvas rebuilds are triggered by hand.
struct Harness {
    Ref<SceneObject> canvas;
    Ref<KivTextIncSprites> text;
    std::string clicked;
    Harness() {
        Log::SetEnabled(false);
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        auto o = SceneObject::Create("rich", canvas);
        o->AddComponent<RectTransform>()->sizeDelta = {240, 120};
        o->AddComponent<CanvasRenderer>();
        text = o->AddComponent<KivTextIncSprites>();
        text->supportSpriteGraphic(true);
        auto atlas = std::make_shared<SpriteAsset>();
        atlas->texSource = std::make_shared<Texture2D>();
        atlas->texSource->width = atlas->texSource->height = 64;
        SpriteAssetInfo x;
        x.name = "x";
        x.rect = Rect(0, 0, 32, 32);
        atlas->listSpriteInfo.push_back(x);
        text->spriteGraphic_SpriteAsset(atlas);
        // The listener keeps a pointer to this Harness, so the object must not move or die before
        // the text does; the static scene ensures that.
        text->onHrefClick().AddListener([this](const std::string& target) { clicked = target; });
        RoutineScheduler::TickEndOfFrame();  // the enable's end-of-frame mark: no frame loop runs here
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness scene;
    KivTextIncSprites& t = *scene.text;
    if (size == 0) return 0;
    const uint8_t bits = data[0];
    std::u16string value;
    // An odd last byte is dropped: with size 4, bytes 1 and 2 form one unit and byte 3 is ignored.
    for (size_t i = 1; i + 1 < size; i += 2) value.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    try {
        t.supportRichText((bits & 1) == 0);
        t.horizontalOverflow((bits & 2) ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap);
        t.verticalOverflow((bits & 4) ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate);
        // The upper five bits give 0 to 31, folded onto nine anchors: 0xFF gives 31 % 9 = 4.
        t.alignment(static_cast<TextAnchor>((bits >> 3) % 9));
        t.text(value);
    } catch (const OrvaneEngineCore::FormatException&) {
    }
    // This is reached after a FormatException too, so whatever state the failed call left must
    // also survive the rebuild and the click.
    CanvasUpdateRegistry::PerformUpdate();
    t.UpdateHrefInfo();
    CanvasUpdateRegistry::PerformUpdate();
    (void)t.preferredHeight();
    for (const HrefInfo& link : t.m_HrefInfos) {
        if (link.boxes.empty()) continue;
        const Rect& box = link.boxes[0];
        Canvas* c = t.canvas();
        const Vec3 world = t.transform()->TransformPoint({box.x, box.y, 0});
        const Vec3 local = c->transform()->InverseTransformPoint(world);
        const Rect area = c->rect();
        PointerEventData e;
        // The box corner went from text space through world to canvas space; taking off the canvas
        // rect's origin and scaling gives the pointer position. With area.x = -400, local.x = -100
        // and scale 2, x is 600.
        e.position = {(local.x - area.x) * c->scaleFactor(), (local.y - area.y) * c->scaleFactor()};
        scene.clicked.clear();
        t.OnPointerClick(e);
        break;
    }
    return 0;
}
