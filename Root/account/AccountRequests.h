#pragma once
// What the account handlers share to reach the back end and the game.
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Kit/VornSingleUI.h"
#include "Root/sdk/Net/VornNetwork.h"

namespace VornSpace::AccountRequests {

inline void Report(int code, const std::string& data) { VornListenerHandler::Instance().OnResult(code, data); }

// A form POST with the common fields; a missing client counts as a failed request.
inline void Post(const std::string& url, const Platform::Json& params, bool spinner, VornNetwork::OnSuc onAnswer,
                 VornNetwork::OnError onError) {
    auto network = VornSingleUI<VornNetwork>::Instance();
    if (!network) return onError("no network client");
    network->DoPost(url, params, std::move(onAnswer), std::move(onError), spinner, true);
}

}  // namespace VornSpace::AccountRequests
