/*
 * Runs a timed blend between two environments and writes the result into a third record,
 * tempEnvironment, leaving the field values of the two ends as they are.
 * startEnvironmentInterpolate sets the ends, the hours and the clock. Each interpolate call then
 * advances the clock, samples the tracks of both ends at one common hour and stores the mix as
 * constant tracks. Changes between sunny and rain or snow are written last, over what the general
 * field walk produced. The step that reaches the end only runs the completion callback and writes
 * nothing into the record.
 */
#include "OrvaneEngine/render/Environment/EnvironmentInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {
namespace {

// How a float track of a given name is blended, looked up once per field.
enum class FloatRule : uint8_t { Lerp, Snow, Rain, Sun };

// Built once, with one entry per field in table order, so the field index used in interpolate also
// indexes this list. Entries of fields that are not float tracks are never consulted.
const std::vector<FloatRule>& FloatRules() {
    static const std::vector<FloatRule> rules = [] {
        std::vector<FloatRule> out;
        for (const auto& info : EnvironmentFields()) {
            std::string_view name = info.name;
            if (name.find("SnowLayer") != std::string_view::npos) out.push_back(FloatRule::Snow);
            else if (name == "RainDropSize" || name == "RainDropSpeed") out.push_back(FloatRule::Rain);
            else if (name == "SunDirection") out.push_back(FloatRule::Sun);
            else out.push_back(FloatRule::Lerp);
        }
        return out;
    }();
    return rules;
}

// NaN passes through unchanged, since both comparisons are false for it.
float Clamp01(float w) { return w < 0 ? 0 : (w > 1 ? 1 : w); }

// Replaces the track's nodes with the same value at hours 0 and 24, so that the blended result
// does not vary with the hour read within the day.
template <typename T>
void SetConstant(OVSequence<T>& track, const T& value) {
    track.ClearNode();
    track.AddNode(0, value, false);
    track.AddNode(24, value, false);
}

// The value chosen for a weather-only track: the target's when the target is that weather, else
// the source's when the source is, else 0.
float WeatherValue(int weather, const Environment& src, float s, const Environment& target, float t) {
    if (target.WeatherID == weather) return t;
    if (src.WeatherID == weather) return s;
    return 0;
}

}  // namespace

float EnvironmentInterpolator::FloatInterpolator::operator()(float a, float b, float w) const {
    // With a = 2 and b = 6, a weight of 0.25 gives 3, and a weight of 1.5 is clamped and gives 6.
    return a + (b - a) * Clamp01(w);
}
Platform::Vec3 EnvironmentInterpolator::Vector3Interpolator::operator()(const Platform::Vec3& a, const Platform::Vec3& b,
                                                                        float w) const {
    w = Clamp01(w);
    return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w};
}
Platform::Color EnvironmentInterpolator::ColorInterpolator::operator()(const Platform::Color& a, const Platform::Color& b,
                                                                       float w) const {
    w = Clamp01(w);
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, a.a + (b.a - a.a) * w};
}

void EnvironmentInterpolator::startEnvironmentInterpolate(std::shared_ptr<Environment> src,
                                                          std::shared_ptr<Environment> target,
                                                          float durationInSeconds, float preTime, float targetTime,
                                                          std::function<void()> onComplete, bool interpolating) {
    // Also refuses NaN: it is not greater than zero.
    if (!(durationInSeconds > 0)) throw OrvaneEngineCore::ArgumentException("Duration time must be greater than zero");
    float newDuration = durationInSeconds;
    if (!interpolating) {
        srcEnv = std::move(src);
    } else {
        // The last result becomes the fixed source, and the blend goes on in a copy. Writing into
        // the same record would change the source while it is being read. The src argument is not
        // used in this case.
        srcEnv = tempEnvironment;
        tempEnvironment = tempEnvironment->copyEnv();
        // Must be worked out before duration and timePast are overwritten below. With 4 of 10
        // seconds past and 8 requested, the new blend lasts 8 - (10 - 4) = 2 seconds.
        newDuration = durationInSeconds - (duration - timePast);
    }
    duration = newDuration;
    timePast = 0;
    targetEnv = std::move(target);
    preEnvTime = preTime;
    targetEnvTime = targetTime;
    callback = std::move(onComplete);
    // Only reported through TimeStart; progress is measured by timePast.
    timeStart = static_cast<float>(Platform::Time::realtimeSinceStartup());
}

// Works with two weights: w is linear in time and drives the hour and snowRatio, while ratio is
// its smoothed form and drives the field values.
void EnvironmentInterpolator::interpolate(InterpolateInfo& info) {
    timePast += static_cast<float>(Platform::Time::deltaTime());
    // A blend whose duration came out zero or negative completes at its first step.
    float w = duration > 0 ? timePast / duration : 1.0f;
    if (std::isnan(w)) w = 0;
    w = Clamp01(w);
    // Smoothstep, flat at both ends: w = 0.25 gives 0.15625, and w = 0.5 gives 0.5.
    ratio = w * w * (3 - 2 * w);
    // Returns before info and the blended record are touched, so both keep what the step before
    // left in them.
    if (w >= 1) {
        // Taken out first: the completion may start the next blend.
        auto done = std::move(callback);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. Doing
        // this before done() runs keeps a callback that a newly started blend may store.
        callback = nullptr;
        if (done) done();
        return;
    }
    // Tested after completion, so a blend that lacks a record still runs its clock and its
    // callback.
    if (!srcEnv || !targetEnv || !tempEnvironment) return;
    Environment& src = *srcEnv;
    Environment& target = *targetEnv;
    Environment& temp = *tempEnvironment;
    const float h = preEnvTime + (targetEnvTime - preEnvTime) * w;

    // The three records walk the same table: field i of one is field i of the others.
    static thread_local std::vector<void*> srcFields, targetFields;
    // The vectors keep their capacity between calls, but the pointers in them are good for this
    // call only.
    srcFields.clear();
    targetFields.clear();
    src.ForEachField([&](const EnvironmentFieldInfo&, auto& field) { srcFields.push_back(&field); });
    target.ForEachField([&](const EnvironmentFieldInfo&, auto& field) { targetFields.push_back(&field); });
    const auto& rules = FloatRules();
    std::size_t i = 0;
    temp.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        // The cast back from void* relies on a field index having the same type in all three
        // records.
        F& s = *static_cast<F*>(srcFields[i]);
        F& t = *static_cast<F*>(targetFields[i]);
        // Taken and advanced before any branch, so skipping a kind of field cannot shift the later
        // ones.
        const std::size_t index = i++;
        if constexpr (IsEnvironmentTrack<F>::value) {
            // Time selects the hour that Value then reads, so the tracks of the source and target
            // are left standing at h.
            s.Time(h);
            t.Time(h);
            field.Time(h);
            const auto sv = s.Value();
            const auto tv = t.Value();
            if constexpr (std::is_same_v<F, OVSequence<float>>) {
                float v;
                switch (rules[index]) {
                    case FloatRule::Snow: v = WeatherValue(static_cast<int>(Weather::Snow), src, sv, target, tv); break;
                    case FloatRule::Rain: v = WeatherValue(static_cast<int>(Weather::Rain), src, sv, target, tv); break;
                    case FloatRule::Sun:
                        // From 170 to -170 the plain difference is 340, so the ends become 170 and
                        // 190. A ratio of 0.75 gives 185, which is brought back to -175.
                        if (sv * tv <= 0 && std::fabs(tv - sv) > 180) {
                            // The short way round, through 180.
                            const float s2 = sv < 0 ? sv + 360 : sv;
                            const float t2 = tv < 0 ? tv + 360 : tv;
                            v = floatInterpolator(s2, t2, ratio);
                            if (v > 180) v -= 360;
                        } else {
                            v = floatInterpolator(sv, tv, ratio);
                        }
                        break;
                    default: v = floatInterpolator(sv, tv, ratio); break;
                }
                SetConstant(field, v);
            } else if constexpr (std::is_same_v<F, OVSequence<Platform::Color>>) {
                SetConstant(field, colorInterpolator(sv, tv, ratio));
            } else {
                SetConstant(field, vector3Interpolator(sv, tv, ratio));
            }
        } else if constexpr (std::is_same_v<F, float>) {
            field = floatInterpolator(s, t, ratio);
        } else {
            // Anything that is neither a track nor a plain float cannot be mixed here and takes
            // the target's value from the first blended step on.
            field = t;
        }
        (void)info;
    });

    const int sw = src.WeatherID, tw = target.WeatherID;
    const int sunny = static_cast<int>(Weather::Sunny), rain = static_cast<int>(Weather::Rain),
              snow = static_cast<int>(Weather::Snow);
    // Pairs not handled below, such as rain to snow, keep what the field walk wrote.
    if (sw != tw) {
        if (sw == rain && tw == sunny) {
            // The fourth root makes rain fade early: a ratio of 0.0625 gives 0.5, so a strength of
            // 0.8 is already down to 0.4.
            const float a = std::pow(ratio, 0.25f);
            const float r = floatInterpolator(src.RainStrenth.Value(), 0, a);
            // Holds the blended strength itself, not the progress of the blend.
            rainRatio = r;
            temp.WeatherID = rain;
            temp.RainTerrainDarkBias = floatInterpolator(src.RainTerrainDarkBias, 1, a);
            SetConstant(temp.RainStrenth, r);
        } else if (sw == sunny && tw == rain) {
            // The fourth power makes rain arrive late: a ratio of 0.5 gives only 0.0625 of the
            // target's strength.
            const float b = std::pow(ratio, 4.0f);
            const float r = floatInterpolator(0, target.RainStrenth.Value(), b);
            rainRatio = r;
            temp.WeatherID = rain;
            temp.RainTerrainDarkBias = floatInterpolator(target.RainTerrainDarkBias, 1, 1 - b);
            SetConstant(temp.RainStrenth, r);
        } else if ((sw == snow && tw == sunny) || (sw == sunny && tw == snow)) {
            snowRatio = w;
            temp.WeatherID = snow;
            temp.SnowTexture = src.SnowTexture;
            temp.SnowTextureScaleU = src.SnowTextureScaleU;
            temp.SnowTextureScaleV = src.SnowTextureScaleV;
            temp.SnowLevel = src.SnowLevel;
            temp.SnowDepth = src.SnowDepth;
        }
    }
    info.time = h;
    // Never cleared here, so the caller has to reset it to tell one step from the next.
    info.refresh = true;
}

}  // namespace OrvaneEngine
