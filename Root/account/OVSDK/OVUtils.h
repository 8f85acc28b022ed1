#pragma once
// The account screens' static helpers: input checks, request addresses, the saved account and
// input focus. The saved account ("UserInfo": phone + "," + password) is kept in
// Platform::ProtectedStore, sealed per install; a record of the older form (the DES text under
// the saved-account key) is read once and rewritten there. Main thread.
#include <string>
#include <vector>

#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/InputField.h"
#include "Root/account/OVSDK/OVConstants.h"
#include "Root/sdk/Utils/VornInputFocus.h"

namespace OVSDKSpace {

class OVUtils {
public:
    static constexpr const char* USER_INFO_KEY = "UserInfo";
    // Sealed values of the store begin with this; anything else under the key is the older form.
    static constexpr const char* SEALED_PREFIX = "pv1:";

    // The text of the input field on obj; "" without one.
    static std::string getText(const Platform::Ref<Platform::SceneObject>& obj);

    // The checks match over code points: a digit is any decimal digit (Unicode Nd), a word
    // character a letter, decimal digit or connector punctuation of any script, and the end also
    // admits one final line feed.
    static bool checkPhone(const std::string& phone);      // ^\d{11}$
    static bool checkPwd(const std::string& pwd);          // ^\w{6,12}$
    static bool checkCaptcha(const std::string& captcha);  // ^\d{4}$
    static bool checkIdCard(const std::string& card);      // ^\d{17}(?:\d|X)$

    static void saveUser(const std::string& phone, const std::string& pwd);
    // "" when nothing (or "") is saved, or the record cannot be read (it is then deleted, with
    // one warning naming the key).
    static std::string getUser();

    // url, then "?" and key=value pairs joined by "&" when there are any; values escaped
    // (Platform::Url::Escape), keys as they are.
    static std::string GetRequestURL(const std::string& url, const OVParams& param);

    template <typename T>
    static std::vector<Platform::Ref<T>> FindAllInputField(const Platform::Ref<Platform::Component>& component) {
        if (!component) return {};
        return VornSpace::FindAllInputField<T>(component->gameObject());
    }
    template <VornSpace::VornInputField T>
    static Platform::Ref<T> GetFocusInput(const std::vector<Platform::Ref<T>>& inputs) {
        return VornSpace::GetFocusInput(inputs);
    }
    template <VornSpace::VornInputField T>
    static void SwitchFocus(const std::vector<Platform::Ref<T>>& inputs) {
        VornSpace::SwitchFocus(inputs);
    }
    template <VornSpace::VornInputField T>
    static void ClearInputFeilds(const std::vector<Platform::Ref<T>>& inputs) {
        VornSpace::ClearInputFeilds(inputs);
    }

    static std::string GetPathChar();
};

}  // namespace OVSDKSpace
