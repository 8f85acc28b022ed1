/*
 * Callers ask VaryingVar::GetValue, which returns the stored constant or hands the context to the
 * derived class's GetValueImpl. Contexts share the base VaryingExtension, and each evaluator picks
 * out the kind it understands. The descriptions at the end register fields, method names and
 * constructors, which ConfigUtils relies on to check columns and to build constant or inverted
 * values without knowing the C++ type.
 */
#pragma once
// Varying values: a constant or a reference to a row of a table of such values, evaluated
// against a context (a level and grade, or a language). They are rows themselves.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/Config.h"

namespace OrvaneEngineCore {

// Has no template parameters, so both flags can be asked for without knowing the value or context
// type.
class IVaryingVar {
public:
    virtual ~IVaryingVar() = default;
    virtual bool GetIsConstant() const = 0;
    virtual bool GetIsInvert() const = 0;
};

class VaryingExtension {
public:
    // The virtual destructor also makes the type polymorphic, which the dynamic_casts in the
    // evaluators need.
    virtual ~VaryingExtension() = default;
    // One shared context that is neither a level nor a language.
    static const VaryingExtension* DefaultEx();

private:
    class DummyVaryingExtension;
};

class LevelVaryingExtension : public VaryingExtension {
public:
    // Level 1 and grade 1 select the first array entries.
    LevelVaryingExtension(int lv, int grade, std::vector<int> pLv) : Lv(lv), PassiveLv(std::move(pLv)), Grade(grade) {}
    const int Lv;
    const std::vector<int> PassiveLv;
    const int Grade;
    static const LevelVaryingExtension DEFALUT_LV_EX;
};

enum class LanType : int32_t { cn = 0, en = 1 };

class LanVaryingExtension : public VaryingExtension {
public:
    explicit LanVaryingExtension(LanType lanType) : lanType(lanType) {}
    const LanType lanType;
    static const LanVaryingExtension DEFALUT_LAN_EX;
    static const LanVaryingExtension En_LAN_EX;
};

// T is the type of the value and T2 the type of the context it is evaluated against.
template <typename T, typename T2>
class VaryingVar : public Config, public IVaryingVar {
public:
    VaryingVar() : Config(0) {}
    // Constants carry id 0, so the id does not tell them apart; _isConstant does.
    explicit VaryingVar(T value) : Config(0), _isConstant(true), _constantValue(std::move(value)) {}
    explicit VaryingVar(int64_t id) : Config(id) {}
    // Takes only the id from src. _isConstant stays false, so GetValue goes to GetValueImpl, and a
    // derived class must copy the fields its formula reads.
    VaryingVar(const VaryingVar& src, bool invert) : Config(src.id), isInvert(invert) {}

    // A constant ignores the context and is returned as stored, so isInvert has no effect on it.
    T GetValue(const T2* ex) const { return _isConstant ? _constantValue : GetValueImpl(ex); }
    bool GetIsConstant() const override { return _isConstant; }
    bool GetIsInvert() const override { return isInvert; }
    // Gives a default value, such as 0 or an empty text, when this is no constant; ask
    // GetIsConstant first.
    const T& GetConstValue() const { return _constantValue; }
    virtual T GetValueImpl(const T2* ex) const = 0;

protected:
    bool isInvert = false;

private:
    bool _isConstant = false;
    T _constantValue{};
};

// A number that varies with level and grade (a class despite its name).
class IVaryingNumber : public VaryingVar<double, VaryingExtension> {
public:
    IVaryingNumber() = default;
    explicit IVaryingNumber(int64_t id) : VaryingVar(id) {}
    // An int literal converts equally well to int64_t and to double, so the call is ambiguous;
    // write 5.0 for a constant or cast to int64_t for an id.
    explicit IVaryingNumber(double value) : VaryingVar(value) {}
    // Shares the formula of `src`; `invert` negates what it gives.
    IVaryingNumber(const IVaryingNumber& src, bool invert);

    std::optional<std::string> desc;
    double firstItem = 0;
    // Added once for each level above 1.
    double tolerance = 0;
    // Extra amount by level, starting at level 1; levels past the end use the last entry. The
    // default adds nothing.
    std::vector<double> extendArray{0.0};
    double multiple = 1;
    // Works like extendArray, but is indexed by grade.
    std::vector<double> gradeArray{0.0};

    double GetValueImpl(const VaryingExtension* ex) const override;
    using VaryingVar::GetValue;
    // Declaring this overload hides the inherited GetValue, so the using line above is needed to
    // keep both callable.
    double GetValue(int lv, int grade, std::vector<int> passiveLv) const;
};

class ConstantVarNumber : public IVaryingNumber {
public:
    explicit ConstantVarNumber(double value) : IVaryingNumber(value) {}
    // GetValue does not get here, because the only value constructor marks the object as constant;
    // a direct call gives 0 whatever the constant is.
    double GetValueImpl(const VaryingExtension*) const override { return 0; }
    static const std::shared_ptr<ConstantVarNumber> ZERO;
};

// A text in two languages.
class ConfigLanVar : public VaryingVar<std::string, VaryingExtension> {
public:
    ConfigLanVar() = default;
    explicit ConfigLanVar(int64_t id) : VaryingVar(id) {}
    explicit ConfigLanVar(std::string value) : VaryingVar(std::move(value)) {}

    std::optional<std::string> cnStr;
    std::optional<std::string> enStr;

    std::string GetValueImpl(const VaryingExtension* ex) const override;
    using VaryingVar::GetValue;
    // The constant or the Chinese text, with every backslash-n turned into a line feed.
    std::string GetValue() const;
};

// ---- Descriptions (declared first: the types refer to one another)

ORVANE_REFLECT_DECLARE(Config);
ORVANE_REFLECT_DECLARE(IVaryingVar);
template <typename T, typename T2>
ORVANE_REFLECT_DECLARE(VaryingVar<T, T2>);
ORVANE_REFLECT_DECLARE(IVaryingNumber);
ORVANE_REFLECT_DECLARE(ConstantVarNumber);
ORVANE_REFLECT_DECLARE(ConfigLanVar);

ORVANE_REFLECT(Config) {
    using namespace Platform::Reflect;
    // ReadOnly matters to CheckConfig, which outside debug mode rejects columns whose field lacks
    // it.
    b.Field(ORVANE_F(id), ReadOnly);
    b.Field(ORVANE_F(describe), ReadOnly);
}

ORVANE_REFLECT(IVaryingVar) { b.AsInterface(); }

template <typename T, typename T2>
ORVANE_REFLECT(VaryingVar<T, T2>) {
    using V = VaryingVar<T, T2>;
    // T must stay the first generic argument, since VaryingValueType reads the constant's type
    // from there.
    b.template Base<Config>().template Interface<IVaryingVar>().template GenericArguments<T, T2>();
    b.Name("VaryingVar`2", "OrvaneEngineCore.VaryingVar`2");
    // These strings are the names VaryingFlag looks up, so they must match its callers.
    b.Method("GetIsConstant", &V::GetIsConstant);
    b.Method("GetIsInvert", &V::GetIsInvert);
    b.Method("GetConstValue", &V::GetConstValue);
}

ORVANE_REFLECT(IVaryingNumber) {
    using namespace Platform::Reflect;
    b.template Base<VaryingVar<double, VaryingExtension>>();
    b.Field(ORVANE_F(desc), ReadOnly);
    b.Field(ORVANE_F(firstItem), ReadOnly);
    b.Field(ORVANE_F(tolerance), ReadOnly);
    b.Field(ORVANE_F(extendArray), ReadOnly);
    b.Field(ORVANE_F(multiple), ReadOnly);
    b.Field(ORVANE_F(gradeArray), ReadOnly);
    b.template Constructor<int64_t>();
    b.template Constructor<double>();
    // MakeInvertedVarying finds this constructor by its object and bool arguments. A null source
    // gives null, which that method turns into an empty value.
    b.template Constructor<std::shared_ptr<IVaryingNumber>, bool>(
        [](const std::shared_ptr<IVaryingNumber>& src, bool invert) {
            return src ? std::make_shared<IVaryingNumber>(*src, invert) : nullptr;
        });
}

ORVANE_REFLECT(ConstantVarNumber) {
    using namespace Platform::Reflect;
    b.template Base<IVaryingNumber>();
    // The const_cast only lets the pointer be registered; the ReadOnly flag marks the entry as not
    // to be written.
    b.Static("ZERO", const_cast<std::shared_ptr<ConstantVarNumber>*>(&ConstantVarNumber::ZERO), ReadOnly);
    b.template Constructor<double>();
}

ORVANE_REFLECT(ConfigLanVar) {
    using namespace Platform::Reflect;
    b.template Base<VaryingVar<std::string, VaryingExtension>>();
    b.Field(ORVANE_F(cnStr), ReadOnly);
    b.Field(ORVANE_F(enStr), ReadOnly);
    b.template Constructor<int64_t>();
    // Serves MakeVaryingConstant. No row-and-bool constructor is registered here, so
    // MakeInvertedVarying gives an empty value for this type.
    b.template Constructor<std::string>();
}

}  // namespace OrvaneEngineCore
