/*
 * Turns a bound data object into what one list item shows. A draw goes to the custom drawer if
 * there is one, otherwise DataText fills the first Text found at or below the item. Activation is
 * kept apart from drawing: isActived stores the state and setItemActived passes it on.
 */
#include "OrvaneClient/ui/ListItem.h"

#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/Text/ToText.h"
#include "Platform/UI/Widgets.h"

ORVANE_REGISTER(ListItem);

namespace {
template <typename T>
bool TextOf(const std::any& data, std::string& out) {
    // any_cast matches the exact type without conversion, so DataText has to try each integer
    // width by itself.
    if (const T* v = std::any_cast<T>(&data)) {
        out = Platform::ToText(*v);
        return true;
    }
    return false;
}
}  // namespace

std::string ListItem::DataText(const std::any& data) {
    if (!data.has_value()) throw std::invalid_argument("the item has no data object");
    std::string out;
    if (TextOf<int32_t>(data, out) || TextOf<std::string>(data, out) || TextOf<bool>(data, out) ||
        TextOf<float>(data, out) || TextOf<double>(data, out) || TextOf<int64_t>(data, out) ||
        TextOf<uint32_t>(data, out) || TextOf<uint64_t>(data, out) || TextOf<int16_t>(data, out) ||
        TextOf<uint16_t>(data, out) || TextOf<int8_t>(data, out) || TextOf<uint8_t>(data, out) ||
        TextOf<const char*>(data, out))
        return out;
    return OrvaneClient::FullTypeName(data.type());
}

// Before the start the state is just stored; no event, callback or button reacts.
void ListItem::isActived(bool value) {
    _isActived = value;
    if (_isStarted) setItemActived(value);
}

// The event fires in both cases; a custom handler replaces the button change.
void ListItem::setItemActived(bool b) {
    if (m_onActivedEngineEvent) m_onActivedEngineEvent->Invoke(*this, b);
    if (CustomActiveChange) {
        CustomActiveChange(*this);
    } else if (auto button = GetComponent<Platform::Button>()) {
        button->interactable = !b;
    }
}

void ListItem::drawListItem() {
    if (CustomDrawListItem) {
        CustomDrawListItem(*this);
        return;
    }
    if (!_data.has_value()) return;
    auto object = gameObject();
    auto text = object ? object->GetComponentInChildren<Platform::Text>(true) : Platform::Ref<Platform::Text>{};
    if (text) text->SetText(DataText(_data));
}

void ListItem::Initialization() {
    // The custom initialiser runs before the base class completes the start.
    if (CustomInitListItem) CustomInitListItem(*this);
    KivUIComponent::Initialization();
}

void ListItem::OnDestroy() {
    CustomInitListItem = nullptr;
    CustomDrawListItem = nullptr;
    CustomActiveChange = nullptr;
    if (m_onActivedEngineEvent) m_onActivedEngineEvent->RemoveAllListeners();
}
