/*
 * Classifies tool codes by numeric range and names codes by expanding the header's tables into
 * switches, trying public, then inner, then tool codes; a value repeated within one table fails to
 * compile as a duplicate case.
 */
#include "Root/sdk/Code/VornSDKCode.h"

namespace VornSpace {

bool VornToolCode::IsToolCode(int code) {
    return (code >= 500 && code <= 506) || code == 600 || (code >= 700 && code <= 702) ||
           (code >= 800 && code <= 802) || (code >= 901 && code <= 916) || code == 10001;
}

// 906 is a tool code yet gives false; 911 gives true.
bool VornToolCode::IsDelivered(int code) { return IsToolCode(code) && !(code >= 905 && code <= 910); }

std::string VornSDKCodeName(int code) {
#define VORN_CODE_CASE(name, value) \
    case value: return #name;
    switch (code) { VORN_SDK_CODES(VORN_CODE_CASE) default: break; }
#undef VORN_CODE_CASE
#define VORN_CODE_CASE(name, value) \
    case value: return "Inner." #name;
    switch (code) { VORN_SDK_INNER_CODES(VORN_CODE_CASE) default: break; }
#undef VORN_CODE_CASE
    if (VornToolCode::IsToolCode(code)) return "Tool." + std::to_string(code);
    return "Unknown";
}

}  // namespace VornSpace
