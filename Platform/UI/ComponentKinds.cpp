/*
 * Works out which UI classes and handler interfaces a component's dynamic type has, as a bit mask,
 * and remembers the answer per type. Of looks the type up in a hash table; on a miss it runs the
 * casts in Work and stores their result. The table is per thread, so it needs no lock, and each
 * thread repeats the casts for the types it meets.
 */
#include "Platform/UI/ComponentKinds.h"

#include <typeinfo>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace Platform::ComponentKinds {

namespace {

uint32_t Work(const Component& c) {
    auto* p = const_cast<Component*>(&c);
    uint32_t bits = 0;
    auto mark = [&](bool is, uint32_t bit) { bits |= is ? bit : 0u; };
    mark(dynamic_cast<Behaviour*>(p), kBehaviour);
    mark(dynamic_cast<Canvas*>(p), kCanvas);
    mark(dynamic_cast<CanvasGroup*>(p), kCanvasGroup);
    mark(dynamic_cast<Graphic*>(p), kGraphic);
    mark(dynamic_cast<GraphicRaycaster*>(p), kGraphicRaycaster);
    mark(dynamic_cast<RectTransform*>(p), kRectTransform);
    mark(dynamic_cast<BaseInputModule*>(p), kInputModule);
    mark(dynamic_cast<PointerEnterHandler*>(p), kPointerEnter);
    mark(dynamic_cast<PointerExitHandler*>(p), kPointerExit);
    mark(dynamic_cast<PointerDownHandler*>(p), kPointerDown);
    mark(dynamic_cast<PointerUpHandler*>(p), kPointerUp);
    mark(dynamic_cast<PointerClickHandler*>(p), kPointerClick);
    mark(dynamic_cast<BeginDragHandler*>(p), kBeginDrag);
    mark(dynamic_cast<DragHandler*>(p), kDrag);
    mark(dynamic_cast<EndDragHandler*>(p), kEndDrag);
    return bits;
}

// Open addressing over the type_info addresses; it doubles at half full.
struct Table {
    struct Slot {
        const std::type_info* type = nullptr;
        uint32_t bits = 0;
    };
    std::vector<Slot> slots = std::vector<Slot>(64);
    size_t used = 0;

    static size_t Hash(const std::type_info* t, size_t mask) {
        auto v = reinterpret_cast<uintptr_t>(t);
        // The mask stands in for a modulo only while the slot count is a power of two (64, then
        // doubled).
        return static_cast<size_t>((v >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    }
    Slot* Find(const std::type_info* t) {
        const size_t mask = slots.size() - 1;
        // Returns the type's slot or the empty one where it belongs. The probe ends because Of
        // keeps the table at most half full.
        for (size_t i = Hash(t, mask);; i = (i + 1) & mask)
            if (slots[i].type == t || !slots[i].type) return &slots[i];
    }
    void Grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        for (const Slot& s : old)
            if (s.type) *Find(s.type) = s;
    }
};

}  // namespace

uint32_t Of(const Component& c) {
    thread_local Table table;
    const std::type_info* type = &typeid(c);
    Table::Slot* slot = table.Find(type);
    if (slot->type) return slot->bits;
    // Counts the type being added: with 64 slots the 32nd still fits, the 33rd doubles the table.
    // Growing replaces the slots, so the pointer found before is stale and must be looked up
    // again.
    if (2 * (table.used + 1) > table.slots.size()) {
        table.Grow();
        slot = table.Find(type);
    }
    *slot = {type, Work(c)};
    ++table.used;
    return slot->bits;
}

}  // namespace Platform::ComponentKinds
