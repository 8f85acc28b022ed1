#pragma once
// The abstract base of the delivered code's game object: a message centre with a GUI manager and
// a store of arguments passed to a component by name, each read once.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneClient/GUI/GUITreeComponent.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"

namespace OrvaneGame {

class Game : public OrvaneEngineCore::MessageCenter {
public:
    virtual GUITreeNode RootComponent() = 0;
    virtual void Start() = 0;
    virtual void Update() = 0;

    const std::shared_ptr<GUIManager>& GuiManager() const { return _guiManager; }

    // Replaces an earlier entry of the name.
    void SavePassData(const std::string& componentName, std::vector<std::any> args);
    // The stored arguments, taken out; none when absent.
    std::optional<std::vector<std::any>> GetPassData(const std::string& compentName);

protected:
    std::shared_ptr<GUIManager> _guiManager;  // set by the delivered subclass

private:
    std::unique_ptr<std::unordered_map<std::string, std::vector<std::any>>> dataDic;  // made on first use
};

}  // namespace OrvaneGame
