// Outside texts of the start-up chain and the facade's JSON forms: the init answer and the extra
// data each end in exactly one report (103 or 102, 2201 or 2202); the role, payment and
// extension-call builders end in a record, a format or argument error, or null.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornCore.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

using namespace VornSpace;

namespace {

// Keeps every event in order instead of a bare count, so the code and its data can be checked once
// the call has returned.
struct Reports : VornListenerHandler::IEvent {
    std::vector<std::pair<int, std::string>> seen;
    void OnEvent(int code, const std::string& data) override { seen.emplace_back(code, data); }
};

std::shared_ptr<Reports> Setup() {
    EngineLog::SetSink([](EngineLog::Channel, const std::string&) {});
    Log::enable = false;
    auto reports = std::make_shared<Reports>();
    VornListenerHandler::Instance().SetEventListener(reports, {});
    return reports;
}

// Lets the two expected refusals pass and drops the builder's result. Any other exception leaves
// the entry point and ends the run, and a trap inside the builder is no exception, so it is not
// swallowed here.
template <typename F>
void FormatOrArgumentError(F&& build) {
    try {
        build();
    } catch (const FormatException&) {
    } catch (const ArgumentException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<Reports> reports = Setup();
    std::string text(reinterpret_cast<const char*>(data), size);

    // Emptied before each call, so a size of one means that this call alone reported exactly once.
    reports->seen.clear();
    VornCore::OnGetVornSDKUrlSuc(text);
    if (reports->seen.size() != 1) __builtin_trap();
    // These names refer into the first element of the list, so they must not be used after the
    // next clear.
    const auto& [code, extra] = reports->seen[0];
    if (code == VornSDKCode::Init_Suc_To_Game) {
        if (extra != VornSDKCache::GameExtraData) __builtin_trap();
    } else if (code != VornSDKCode::Init_Fail) {
        __builtin_trap();
    }

    reports->seen.clear();
    VornCore::OnGetInitExtraDataSuc(text);
    if (reports->seen.size() != 1) __builtin_trap();
    int extraCode = reports->seen[0].first;
    if (extraCode != VornSDKCode::Get_Init_Extra_Data_Suc && extraCode != VornSDKCode::Get_Init_Extra_Data_Fail)
        __builtin_trap();

    FormatOrArgumentError([&] { VornSDKImpl::EncodeRoleInfo(text, true); });
    // A builder that returns must have set the role record and a count of one; a refusal skips
    // both checks by throwing.
    FormatOrArgumentError([&] {
        VornPayInfo pay = VornSDKImpl::EncodePayInfo(text);
        if (!pay.RoleInfo || pay.BuyNum != 1) __builtin_trap();
    });
    // An empty result is an accepted refusal. This call is not wrapped, so an exception from it
    // would end the run.
    if (auto call = VornSDKImpl::DecodeExtendCall(text))
        if (!call->dictionary.is_null() && !call->dictionary.is_object()) __builtin_trap();

    // The URLs and the cache are static state. Resetting them last leaves the cached extra data in
    // place for the comparison above, and starts the next input without leftovers from this one.
    VornSDKUrls::ResetForTests();
    VornSDKCache::ResetForTests();
    return 0;
}
