#pragma once
// Implemented by the delivered code; nothing in the frame calls it.
namespace OrvaneClient {

class IComponentSwitchRootLoadComplete {
public:
    virtual ~IComponentSwitchRootLoadComplete() = default;
    virtual void onComponentSwitchRootLoadComplete() = 0;
};

}  // namespace OrvaneClient
