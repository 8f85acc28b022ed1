#pragma once
// One item object of the virtualised list and grid: the bound data object and its index, drawn by
// a custom drawer or as plain text, with an activation state (highlight) that by default makes
// the item's button unpressable.
#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "OrvaneClient/ui/KivUIComponent.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/UI/UiEvent.h"

class ListItem;

// (the item, its new state)
class ListItemOnActivedEngineEvent : public Platform::UiEvent<ListItem&, bool> {};

class ListItem : public KivUIComponent {
public:
    using Callback = std::function<void(ListItem&)>;

    bool _isActived = false;
    std::any _data;   // the bound data object (the caller's); empty is none
    int32_t id = 0;   // the bound data index or cell id
    Callback CustomInitListItem;
    Callback CustomDrawListItem;
    Callback CustomActiveChange;
    std::shared_ptr<ListItemOnActivedEngineEvent> m_onActivedEngineEvent = std::make_shared<ListItemOnActivedEngineEvent>();

    ListItem() = default;
    ListItem(const ListItem& other) : KivUIComponent(other) {}  // a copy starts unbound

    // The text form of a data object: numbers, bool and text as printed, other types by their
    // type name. An empty object has none (std::invalid_argument).
    static std::string DataText(const std::any& data);

    // T = std::string: the text form; otherwise the object when it holds a T. A failure is logged
    // (and rethrown while UiLog::UseExceptionOnError is set).
    template <typename T>
    std::optional<T> getData() const {
        try {
            if constexpr (std::is_same_v<T, std::string>) {
                return DataText(_data);
            } else {
                if (const T* value = std::any_cast<T>(&_data)) return *value;
                return std::nullopt;
            }
        } catch (...) {
            UiLog::Error("ListItem.getData Error : ", std::current_exception());
            return std::nullopt;
        }
    }
    const std::any& getRawData() const { return _data; }
    void setData(std::any data) {
        _data = std::move(data);
        SetDirty();
    }

    bool isActived() const { return _isActived; }
    void isActived(bool value);
    void setItemActived(bool b);
    const std::shared_ptr<ListItemOnActivedEngineEvent>& onActived() const { return m_onActivedEngineEvent; }
    void onActived(std::shared_ptr<ListItemOnActivedEngineEvent> e) { m_onActivedEngineEvent = std::move(e); }

    virtual void drawListItem();

    void OnDestroy() override;
    void DrawUI() override { drawListItem(); }
    void Initialization() override;
};

ORVANE_REFLECT(ListItem) { b.template Base<KivUIComponent>(); }
