#pragma once
#include <string>

namespace VornSpace {

// Receives every delivered result, on the main thread.
class VornSDKListener {
public:
    virtual ~VornSDKListener() = default;
    virtual void OnResult(int code, const std::string& data) = 0;
};

}  // namespace VornSpace
