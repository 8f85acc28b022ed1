/*
 * Runs the real-name window: it takes a name and card number, submits them as a signed GET request
 * and reports the outcome through the three callbacks given to show(). A positive flag in the
 * answer ends in Verified(), which removes the window and then reports success. A flag of zero or
 * below starts a countdown routine that asks for the status at set moments. The countdown
 * totalTime and isQueryStatus are shared between that routine and the network answers, and
 * EndWait() resets both. Failures are reported without removing the window here.
 */
#include "Root/account/VornRealName.h"

#include "Platform/Input/Input.h"
#include "Platform/Net/Url.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornInputFocus.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// Null at any step, be it the component, its first child or the text on it, gives a null
// reference, which SetLocal skips.
Platform::Ref<Platform::Text> FirstChildText(const Platform::Ref<Platform::Component>& c) {
    auto child = c ? c->gameObject()->GetChild(0) : Platform::Ref<Platform::SceneObject>{};
    return child ? child->GetComponent<Platform::Text>() : Platform::Ref<Platform::Text>{};
}

template <typename T>
void SetLocal(const Platform::Ref<T>& element, const std::string& key) {
    if (element) SetTextWithLocal(*element, key);
}

// "data"."flag" of a service answer: an integer or an integer text; nothing otherwise.
std::optional<int32_t> Flag(const Json& data) {
    if (!data.is_object()) return std::nullopt;
    auto it = data.find("flag");
    if (it == data.end()) return std::nullopt;
    if (it->is_number_integer()) {
        auto v = it->get<int64_t>();
        // A number outside 32 bits counts as unreadable instead of being cut down: 2147483648
        // gives nothing, not a negative flag.
        if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
        return std::nullopt;
    }
    if (it->is_string()) return Platform::Strings::ParseInteger<int32_t>(it->get<std::string>());
    return std::nullopt;
}

// Text or a number is accepted as "crc"; a missing member or another kind becomes "", so a
// verification is not held up by it.
std::string Crc(const Json& data) {
    auto it = data.is_object() ? data.find("crc") : data.end();
    return it != data.end() && (it->is_string() || it->is_number()) ? VornUtils::ValueText(*it) : "";
}

// The pairs signed and sent as the query.
std::string SignedUrl(const std::string& address, Json pairs) {
    // The signature is computed before "sign" is added and so covers the other pairs only. Any new
    // parameter must be in the pairs before this call, or it goes out unsigned. If no signature
    // can be made, an empty one is sent.
    pairs["sign"] = VornUtils::GetSign(pairs, VornConfig::REAL_NAME::SIGN_SUFFIX).value_or("");
    return VornUtils::GetRequestURL(address, pairs);
}

}  // namespace

// Replaces each plus in the escaped text with %20, so a name escaped to "A+B" is sent as "A%20B".
// The caller does this before signing, so the signature is made over the escaped form.
std::string VornRealName::EscapeName(const std::string& name) {
    std::string escaped = Platform::Url::Escape(name), out;
    for (char c : escaped) out += c == '+' ? std::string("%20") : std::string(1, c);
    return out;
}

void VornRealName::Awake() {
    title = FindChildComponent<Platform::Text>("Panel/Text");
    content = FindChildComponent<Platform::Text>("Panel/Content");
    nameTitle = FindChildComponent<Platform::Text>("Panel/NameTitle");
    cardTitle = FindChildComponent<Platform::Text>("Panel/CardTitle");
    nameInput = FindChildComponent<Platform::InputField>("Panel/NameInput");
    // The hint is the input's first child, so the input has to be looked up first; the same goes
    // for the card field.
    nameHint = FirstChildText(nameInput);
    cardInput = FindChildComponent<Platform::InputField>("Panel/CardInput");
    cardHint = FirstChildText(cardInput);
    confirmBtn = FindChildComponent<Platform::Button>("Panel/SubmitBtn");
    mainPanel = FindChildComponent<Platform::Image>("Panel");
    closeBtn = FindChildComponent<Platform::Button>("Panel/CloseBtn");
    instance = Self();
}

void VornRealName::Start() {
    // Collected once, after Awake, for the Tab handling in Update; fields added later would not
    // take part.
    inputs = FindAllInputField<Platform::InputField>(gameObject());
    ChangeImageAtPath(mainPanel, "Images/CustomStyle/Vorn_bg");
    ChangeImageAtPath(confirmBtn ? confirmBtn->GetComponent<Platform::Image>() : Platform::Ref<Platform::Image>{},
                      "Images/CustomStyle/Vorn_right");
}

void VornRealName::Update() {
    if (Platform::Input::GetKeyDown(Platform::KeyCode::Tab)) SwitchFocus(inputs);
}

void VornRealName::show(OnRealNameSuc realNameSuc, OnRealNameFail realNameFail, OnRealNameClose realNameClose) {
    SetLocal(title, "REAL_NAME_TITLE");
    SetLocal(content, "REAL_NAME_TIPS");
    SetLocal(nameHint, "REAL_NAME_NAME_HINT");
    SetLocal(cardHint, "REAL_NAME_ID_HINT");
    SetLocal(nameTitle, "NAME");
    SetLocal(cardTitle, "CARD_ID");
    SetLocal(FirstChildText(confirmBtn), "REAL_NAME_SUBMIT");
    onRealNameSuc = std::move(realNameSuc);
    onRealNameFail = std::move(realNameFail);
    onRealNameClose = std::move(realNameClose);
    // The window can be shown more than once, but the listeners are added only the first time;
    // otherwise one click would submit several times. They read the callback members when clicked,
    // so those of the latest show() apply.
    if (!bound_) {
        bound_ = true;
        Platform::Ref<VornRealName> self = Self();
        if (confirmBtn) confirmBtn->onClick.AddListener([self] { if (self) self->onConfirmClick(); });
        if (closeBtn) closeBtn->onClick.AddListener([self] { if (self) self->OnClickClose(); });
    }
    gameObject()->SetActive(true);
}

void VornRealName::onConfirmClick() {
    std::string name = nameInput ? nameInput->GetText() : "";
    std::string card = cardInput ? cardInput->GetText() : "";
    // An invalid card number stops here with a tip: no request is sent and no callback runs, so
    // the player can correct it.
    if (!VornUtils::checkIdCard(card)) return VornTips::ShowTips("INPUT_CORRECT_ID");
    auto network = VornSingleUI<VornNetwork>::Instance();
    if (!network) return;
    Json pairs = {{"card_id", card},
                  {"name", EscapeName(name)},
                  {"gid", VornSDKCache::gid},
                  {"pid", VornSDKCache::channel_id},
                  {"open_id", VornSDKCache::channel_uid},
                  {"time", std::to_string(VornUtils::GetTimestamp())}};
    // The window may be destroyed while the request is under way; the answers test this reference
    // before touching any member.
    Platform::Ref<VornRealName> self = Self();
    network->DoGet(
        SignedUrl(VornSDKUrls::Real_Name_URL, std::move(pairs)),
        [self](const std::string& result) {
            if (!self) return;
            auto bean = VornNetworkBean::Parse(result);
            if (bean.IsSuccess()) {
                auto flag = Flag(bean.Data);
                if (!flag) return;
                // Positive means verified. With 0, for example, the check is still under way, so
                // the window stays and the status is polled.
                if (*flag > 0) {
                    self->Verified(*flag, bean.Data);
                } else {
                    VornTips::ShowTips("REAL_NAME_ING");
                    self->startQueryRealNameStatus();
                }
                return;
            }
            VornTips::ShowTips("REAL_NAME_FAIL", {bean.Msg});
            if (self->onRealNameFail) self->onRealNameFail(bean.Msg);
        },
        [self](const std::string&) {
            if (!self) return;
            VornTips::ShowTips("NET_ERROR");
            if (self->onRealNameFail) self->onRealNameFail("NET_ERROR");
        },
        true, false);
}

void VornRealName::OnClickClose() {
    // Without a close callback the button does nothing and the window stays open.
    if (!onRealNameClose) return;
    auto keep = Self();  // the callback may outlive the object destroyed below
    // Called through a copy, because the callback may replace the member while it runs. Unlike in
    // Verified(), the callback comes first and the window goes afterwards.
    auto close = onRealNameClose;
    close();
    DestroySelf();
}

void VornRealName::startQueryRealNameStatus() {
    // Two routines would both count totalTime down and skip query moments, so an earlier one is
    // stopped first.
    if (wait_.IsRunning()) StopRoutine(wait_);
    wait_ = StartRoutine(QueryRealNameStatus());
}

Platform::Routine VornRealName::QueryRealNameStatus() {
    // Blocks a second submission during the wait; EndWait() enables the button again.
    SetInteractable(false);
    isQueryStatus = true;
    totalTime = 30;
    while (totalTime >= 0 && isQueryStatus) {
        co_await Platform::WaitSeconds(1);
        // t is the value before the decrement, so after the n-th second it is 31 - n: the queries
        // go out after 5, 15 and 30 seconds, when totalTime has already become 25, 15 and 0.
        int32_t t = totalTime--;
        if (t == 26 || t == 16 || t == 1) QueryStatus();
    }
}

void VornRealName::QueryStatus() {
    auto network = VornSingleUI<VornNetwork>::Instance();
    if (!network) return;
    // Name and card number are not sent again; the status is looked up by the ids alone.
    Json pairs = {{"gid", VornSDKCache::gid},
                  {"open_id", VornSDKCache::channel_uid},
                  {"pid", VornSDKCache::channel_id},
                  {"time", std::to_string(VornUtils::GetTimestamp())}};
    Platform::Ref<VornRealName> self = Self();
    network->DoGet(
        SignedUrl(VornSDKUrls::Query_Real_Name_Status_URL, std::move(pairs)),
        [self](const std::string& result) {
            if (!self) return;
            auto bean = VornNetworkBean::Parse(result);
            if (bean.IsSuccess()) {
                auto flag = Flag(bean.Data);
                if (flag && *flag > 0) self->Verified(*flag, bean.Data);
                return;
            }
            VornTips::ShowTips("REAL_NAME_ING");
            // Read when the answer arrives, not when the query was sent. While it is above 0, as
            // with 25 right after the first query, a failure ends nothing, since another query is
            // still to come.
            if (self->totalTime == 0) {
                VornTips::ShowTips("REAL_NAME_FAIL_CHECK");
                self->EndWait();
                if (self->onRealNameFail) self->onRealNameFail(bean.Msg);
            }
        },
        [self](const std::string& error) {
            // A network error earlier in the countdown passes without a tip, as the next query
            // tries again.
            if (!self || self->totalTime != 0) return;
            self->EndWait();
            if (self->onRealNameFail) self->onRealNameFail(error);
        },
        true, false);
}

void VornRealName::Verified(int32_t flag, const Json& data) {
    VornTips::ShowTips("REAL_NAME_SUC");
    EndWait();
    // Callback and crc are copied out first because the members must not be relied on once the
    // window is destroyed. Both callers have checked that flag is above 0.
    auto done = onRealNameSuc;
    std::string crc = Crc(data);
    // Gone before the callback: the login it repeats may open a new window.
    DestroySelf();
    if (done) done(flag, crc);
}

void VornRealName::EndWait() {
    // The routine is not stopped here but wakes once more from its wait. With 30 restored it then
    // sees t = 30, which is no query moment, and leaves the loop because isQueryStatus is false. A
    // late failed answer does not find 0 either, so the failure is not reported twice.
    totalTime = 30;
    isQueryStatus = false;
    SetInteractable(true);
}

void VornRealName::SetInteractable(bool on) {
    // Only the submit button is switched; the close button keeps working during the wait.
    if (confirmBtn) confirmBtn->interactable = on;
}

// Takes the window away without calling any of the three callbacks, so whoever uses it must not
// wait for an answer.
void VornRealName::remove() { DestroySelf(); }

}  // namespace VornSpace
