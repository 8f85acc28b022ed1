#pragma once
// Numeric core of the river and road strips: 3-vector arithmetic by reference, Bezier sampling of
// node lists, corner samples of roads, two noise functions and a first-value cache.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneEngine/water/StripTypes.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

// Every result argument may be an input: components are read before they are written.
class VectorMathUtils {
public:
    static constexpr double kEpsilon = 1e-5;
    using Vec3 = Platform::Vec3;

    static Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static void Add(const Vec3& a, const Vec3& b, Vec3& result) { result = Add(a, b); }
    static Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static void Sub(const Vec3& a, const Vec3& b, Vec3& result) { result = Sub(a, b); }
    static Vec3 Mul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static void Mul(const Vec3& a, const Vec3& b, Vec3& result) { result = Mul(a, b); }
    static Vec3 Mul(const Vec3& a, float b) { return {a.x * b, a.y * b, a.z * b}; }
    static void Mul(const Vec3& a, float b, Vec3& result) { result = Mul(a, b); }
    static Vec3 Div(const Vec3& a, float b) { return {a.x / b, a.y / b, a.z / b}; }
    static void Div(const Vec3& a, float b, Vec3& result) { result = Div(a, b); }
    static void Set(Vec3& dst, const Vec3& src) { dst = src; }
    static float Distance(const Vec3& a, const Vec3& b);
    // Zero at a length of kEpsilon or less (the length in float, the comparison in double).
    static Vec3 Normalize(const Vec3& v);
    static void Normalize(const Vec3& v, Vec3& result) { result = Normalize(v); }
    static double Dot(const Vec3& lhs, const Vec3& rhs) {
        return static_cast<double>(lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z);
    }
    static Vec3 Cross(const Vec3& lhs, const Vec3& rhs) {
        return {lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x};
    }
};

class BezierUtils {
public:
    using Vec3 = Platform::Vec3;
    template <class T>
    using Array = std::shared_ptr<std::vector<T>>;

    // Longest sample list the samplers build; counts come from files. Above it: null and an error.
    static int64_t MaxSamples;  // 1,000,000

    static Vec3 CalculateBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2);
    static Vec3 CalculateCubicBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);
    // The two control points around b (p[0] towards a, p[1] towards c); both b when the three
    // points coincide.
    static void GetControlPoint(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* p);
    // segmentNum points of one quadratic curve, the start left out.
    static std::vector<Vec3> GetBeizerList(Vec3 startPoint, Vec3 controlPoint, Vec3 endPoint, int32_t segmentNum);
    static Array<Vec3> GetBeizerList(const std::vector<Vec3>& listPos, int32_t segmentNum);
    static Array<Road::PosInfo> GetRoadBeizerList(const std::vector<Road::NodeInfo>& listPos);
    static Array<Road::PosInfo> SmoothRoadCorner(const Array<Road::PosInfo>& listPos, float fAddDis, float fCornerAngle);
    static Array<River::PosInfo> GetRiverBeizerList(const std::vector<River::NodeInfo>& listPos, float fRandomWidth);
};

class NoiseUtils {
public:
    static float Noise(int x, int y);
    static float SmoothedNoise(int x, int y);
    static float Cosine_Interpolate(float a, float b, float x);
    // Cells by truncation toward zero (negative fractions below 0); 0 for non-finite input.
    static float InterpolatedNoise(float x, float y);
    static float PerlinNoise(float x, float y);

private:
    static const float persistence;
    static const int32_t Number_Of_Octaves;
};

class NoiseUtilsFast {
public:
    // 0 for non-finite input.
    static float PerlinNoise(float x, float y, float z);
    static float Grad(int hash, float x, float y, float z);
    static const int32_t perm[257];

private:
    static float Fade(float t) { return t * t * t * ((t * 6 - 15) * t + 10); }
    static float Lerp(float a, float b, float t) { return (b - a) * t + a; }
};

// Remembers the first value seen under a name, per kind; later checks compare with it.
// What the river and road chunks share.
class StripUtils {
public:
    // Cuts n samples into chunks of c, each ending on the next chunk's first sample so the chunks
    // join; a cut below 1 or not below n makes one chunk. Calls add(start, end) per chunk.
    template <class Add>
    static void ForEachChunk(int64_t n, int64_t c, Add&& add) {
        if (c >= 1 && c < n) {
            const int64_t q = n / c;
            for (int64_t k = 0; k < q; ++k) add(int32_t(k * c), int32_t(k * c + c + 1));
            if (n - q * c >= 1) add(int32_t(q * c), int32_t(n));
        } else {
            add(0, int32_t(n));
        }
    }

    // The fade of a sample at fDis along a strip fMaxDis long, at t across it: start and end hold
    // (fade length at t = 0, at t = 1, power) for the two ends.
    static float EdgeAlpha(const Platform::Vec3& start, const Platform::Vec3& end, float fDis, float fMaxDis, float t) {
        const float ds = start.x + (start.y - start.x) * t;
        if (fDis < ds) return static_cast<float>(std::pow(static_cast<double>(fDis / ds), static_cast<double>(start.z)));
        const float de = end.x + (end.y - end.x) * t;
        if (fDis + de > fMaxDis)
            return static_cast<float>(std::pow(static_cast<double>((fMaxDis - fDis) / de), static_cast<double>(end.z)));
        return 1;
    }

    // Gives back a chunk's mesh and takes its object out of the scene at once.
    static void DestroyChunk(std::shared_ptr<Platform::Mesh>& mesh, Platform::Ref<Platform::SceneObject>& obj);

    // Sets the alpha of a strip's vertices, S + 1 for each sample from nStart to nEnd, to
    // alphaByte(fDis, fMaxDis, t). Stops at the colours' end, in 64 bits: after a refused rebuild
    // the count need not be the kept mesh's.
    template <class Samples, class Colors, class AlphaByte>
    static void FadeVertices(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t S, Colors& colors,
                             AlphaByte&& alphaByte) {
        const float fMax = samples.back().fDis;
        size_t base = 0;
        for (int32_t k = nStart; k < nEnd && size_t(k) < samples.size() && base < colors.size(); ++k) {
            for (int64_t j = 0; j <= S && base + size_t(j) < colors.size(); ++j)
                colors[base + size_t(j)].a = alphaByte(samples[size_t(k)].fDis, fMax, float(j) / float(S));
            base += size_t(S) + 1;
        }
    }
};

class CheckDefaultValue {
public:
    bool Check(const std::string& name, bool value);
    bool Check(const std::string& name, int32_t value);
    bool Check(const std::string& name, float value);
    bool Check(const std::string& name, const Platform::Color& value);
    bool Check(const std::string& name, const Platform::Vec2& value);
    bool Check(const std::string& name, const Platform::Vec4& value);

private:
    std::unordered_map<std::string, bool> m_dicBool;
    std::unordered_map<std::string, int32_t> m_dicInt;
    std::unordered_map<std::string, float> m_dicFloat;
    std::unordered_map<std::string, Platform::Color> m_dicColor;
    std::unordered_map<std::string, Platform::Vec2> m_dicVector2;
    std::unordered_map<std::string, Platform::Vec4> m_dicVector4;
};

}  // namespace OrvaneEngine
