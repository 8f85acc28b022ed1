/*
 * Evaluates varying numbers and two-language texts for a given context, and defines the shared
 * contexts and constants. The evaluators find out the kind of context by dynamic_cast, so a null
 * or unrelated context falls back to first-level values or the cn text.
 */
#include "OrvaneEngineCore/Config/VaryingVar.h"

#include <algorithm>

namespace OrvaneEngineCore {

class VaryingExtension::DummyVaryingExtension : public VaryingExtension {};

const VaryingExtension* VaryingExtension::DefaultEx() {
    // Built on first use, so it is ready even for calls made during static initialization.
    static const DummyVaryingExtension dummy;
    return &dummy;
}

const LevelVaryingExtension LevelVaryingExtension::DEFALUT_LV_EX(1, 1, {});
const LanVaryingExtension LanVaryingExtension::DEFALUT_LAN_EX(LanType::cn);
const LanVaryingExtension LanVaryingExtension::En_LAN_EX(LanType::en);
const std::shared_ptr<ConstantVarNumber> ConstantVarNumber::ZERO = std::make_shared<ConstantVarNumber>(0.0);

IVaryingNumber::IVaryingNumber(const IVaryingNumber& src, bool invert)
    : VaryingVar(src, invert),
      firstItem(src.firstItem),
      tolerance(src.tolerance),
      extendArray(src.extendArray),
      gradeArray(src.gradeArray) {}

namespace {
// Index clamped into the array; an array without entries counts as 0.
double Clamped(const std::vector<double>& values, int index) {
    if (values.empty()) return 0;
    index = std::clamp(index, 0, static_cast<int>(values.size()) - 1);
    return values[static_cast<std::size_t>(index)];
}
}  // namespace

// Level and grade count from 1, the arrays from 0. With firstItem 10, tolerance 2, extendArray {0,
// 1} and gradeArray {0}, level 3 and grade 1 give 10 + 2 * 2 = 14, then index 2 is clamped to 1
// and adds 1, so 15, or -15 when inverted.
double IVaryingNumber::GetValueImpl(const VaryingExtension* ex) const {
    int a = 0;
    int b = 0;
    if (auto lv = dynamic_cast<const LevelVaryingExtension*>(ex)) {
        a = lv->Lv - 1;
        if (a < 0) return firstItem;
        b = lv->Grade - 1;
    }
    double v = firstItem + tolerance * a;
    v += Clamped(extendArray, a);
    v += Clamped(gradeArray, b);
    return isInvert ? -v : v;
}

double IVaryingNumber::GetValue(int lv, int grade, std::vector<int> passiveLv) const {
    LevelVaryingExtension ex(lv, grade, std::move(passiveLv));
    return GetValue(&ex);
}

std::string ConfigLanVar::GetValueImpl(const VaryingExtension* ex) const {
    auto lan = dynamic_cast<const LanVaryingExtension*>(ex);
    const auto& text = lan && lan->lanType == LanType::en ? enStr : cnStr;
    // A missing text reads as an empty string.
    return text.value_or(std::string());
}

std::string ConfigLanVar::GetValue() const {
    std::string s = GetValue(&LanVaryingExtension::DEFALUT_LAN_EX);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bounds test keeps a lone backslash at the end as it is.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Known by name from load time: the manager resolves names only among registered row types.
ORVANE_REGISTER(Config);
ORVANE_REGISTER(IVaryingNumber);
ORVANE_REGISTER(ConstantVarNumber);
ORVANE_REGISTER(ConfigLanVar);

}  // namespace OrvaneEngineCore
