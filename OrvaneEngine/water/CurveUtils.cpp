/*
 * Turns lists of nodes into smooth sampled lines for roads and rivers, and adds two noise
 * generators, a first-value cache and the release of a mesh chunk. For three or more nodes,
 * CountSamples first checks the total against a cap, then SampleNodes walks the pieces with
 * handles from GetControlPoint and passes each position to its caller. Road and river lines get
 * their running distances from FillDistances at the end, since it needs the finished positions.
 * SmoothRoadCorner works on such a finished road line, and river widths draw on NoiseUtilsFast.
 */
#include "OrvaneEngine/water/CurveUtils.h"

#include <cmath>
#include <cstdint>

#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec3;
using VMU = VectorMathUtils;

float VectorMathUtils::Distance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Vectors no longer than kEpsilon become zero, which avoids a division by zero. Callers rely on
// this for coincident points: the zero vector adds no shift in GetControlPoint and gives a dot
// product of 0 in SmoothRoadCorner.
Vec3 VectorMathUtils::Normalize(const Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (static_cast<double>(len) > kEpsilon) return {v.x / len, v.y / len, v.z / len};
    return {0, 0, 0};
}

// Not const, so a new value applies to later calls. The node-list functions compare it with the
// whole line including the first node, the three-point function with its segment count alone.
int64_t BezierUtils::MaxSamples = 1000000;

Vec3 BezierUtils::CalculateBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const float u = 1 - t;
    return VMU::Add(VMU::Add(VMU::Mul(p0, u * u), VMU::Mul(p1, 2 * u * t)), VMU::Mul(p2, t * t));
}

Vec3 BezierUtils::CalculateCubicBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    const float u = 1 - t;
    Vec3 r = VMU::Mul(p0, u * u * u);
    r = VMU::Add(r, VMU::Mul(p1, 3 * u * u * t));
    r = VMU::Add(r, VMU::Mul(p2, 3 * u * t * t));
    return VMU::Add(r, VMU::Mul(p3, t * t * t));
}

// Writes two handles for node b, so p needs room for two. The point k splits the line between the
// midpoints in the ratio of the two legs, and both midpoints are then shifted by b - k. The
// handles thus lie on one line through b, which lets the pieces on either side meet without a
// kink. For a = (0, 0, 0), b = (10, 0, 0), c = (10, 0, 30), k is (6.25, 0, 3.75) and the handles
// are (8.75, 0, -3.75) and (13.75, 0, 11.25).
void BezierUtils::GetControlPoint(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* p) {
    const Vec3 m1 = VMU::Add(a, VMU::Mul(VMU::Sub(b, a), 0.5f));
    const Vec3 m2 = VMU::Add(b, VMU::Mul(VMU::Sub(c, b), 0.5f));
    const float dAB = VMU::Distance(b, a), dBC = VMU::Distance(c, b), dM = VMU::Distance(m2, m1);
    if (dAB == 0 && dBC == 0) {  // the ratio would be 0/0
        p[0] = b;
        p[1] = b;
        return;
    }
    // If only a and b coincide, the ratio is infinite and the step becomes 0, so k is m1 and the
    // first handle falls on b. If only b and c coincide, k is m2 and the second handle falls on b.
    const Vec3 k = VMU::Add(m1, VMU::Mul(VMU::Normalize(VMU::Sub(m2, m1)), dM / (dBC / dAB + 1)));
    const Vec3 off = VMU::Sub(b, k);
    p[0] = VMU::Add(m1, off);
    p[1] = VMU::Add(m2, off);
}

std::vector<Vec3> BezierUtils::GetBeizerList(Vec3 startPoint, Vec3 controlPoint, Vec3 endPoint, int32_t segmentNum) {
    std::vector<Vec3> out;
    // Here bad counts give an empty vector, while the node-list overload reports its failures with
    // a null pointer.
    if (segmentNum <= 0) return out;
    if (segmentNum > MaxSamples) {
        Platform::Log::Error("Curve of " + std::to_string(segmentNum) + " samples is above the cap of " +
                   std::to_string(MaxSamples) + ": not sampled");
        return out;
    }
    out.reserve(static_cast<size_t>(segmentNum));
    // Starts at 1, so the start point is left out and the end point is included. Four segments
    // give t = 0.25, 0.5, 0.75 and 1.
    for (int32_t i = 1; i <= segmentNum; ++i)
        out.push_back(CalculateBezierPoint(static_cast<float>(i) / static_cast<float>(segmentNum), startPoint,
                                           controlPoint, endPoint));
    return out;
}

namespace {

// The piece scheme through n >= 3 nodes: quadratic first, cubic middle, quadratic last; each
// piece sampled at t = k/m for k = 1..m. emit(piece, k, m, position) for every sample after N0.
template <class Emit>
void SampleNodes(const std::vector<Vec3>& nodes, const std::vector<int64_t>& counts, Emit&& emit) {
    const size_t n = nodes.size();
    // The outgoing handle of the node where the next piece starts. It is replaced only after the
    // current piece has been sampled, because the cubic lambda reads it by reference.
    Vec3 prevC1;
    auto piece = [&](size_t i, auto&& at) {
        const int64_t m = counts[i];
        // A count of 0 emits nothing, so the line then runs straight on to the first sample of the
        // next piece; a count of 1 emits only the end node.
        for (int64_t k = 1; k <= m; ++k) emit(i, k, m, at(static_cast<float>(k) / static_cast<float>(m)));
    };
    for (size_t i = 0; i + 2 < n; ++i) {
        Vec3 c[2];
        BezierUtils::GetControlPoint(nodes[i], nodes[i + 1], nodes[i + 2], c);
        if (i == 0) {
            piece(i, [&](float t) { return BezierUtils::CalculateBezierPoint(t, nodes[i], c[0], nodes[i + 1]); });
        } else {
            piece(i, [&](float t) {
                return BezierUtils::CalculateCubicBezierPoint(t, nodes[i], prevC1, c[0], nodes[i + 1]);
            });
        }
        prevC1 = c[1];
    }
    // The last node has no successor to form a handle with, so its piece is quadratic. With three
    // nodes the loop runs once and both pieces are quadratic; with four there is one cubic between
    // them.
    piece(n - 2, [&](float t) { return BezierUtils::CalculateBezierPoint(t, nodes[n - 2], prevC1, nodes[n - 1]); });
}

// 1 + the counts of pieces 0..n-2 (negative ones as 0) in 64 bits; -1 above the cap.
int64_t CountSamples(std::vector<int64_t>& counts, const char* what) {
    int64_t total = 1;
    for (auto& c : counts) {
        // Clamped in place, so the total agrees with what SampleNodes will emit from the same
        // vector. A total equal to the cap still passes.
        if (c < 0) c = 0;
        total += c;
    }
    if (total > BezierUtils::MaxSamples) {
        Platform::Log::Error(std::string(what) + " of " + std::to_string(total) + " samples is above the cap of " +
                   std::to_string(BezierUtils::MaxSamples) + ": not sampled");
        return -1;
    }
    return total;
}

template <class P>
void FillDistances(std::vector<P>& out) {
    if (out.empty()) return;
    out[0].fDis = 0;
    for (size_t i = 1; i < out.size(); ++i) out[i].fDis = out[i - 1].fDis + VMU::Distance(out[i - 1].vPos, out[i].vPos);
}

}  // namespace

BezierUtils::Array<Vec3> BezierUtils::GetBeizerList(const std::vector<Vec3>& listPos, int32_t segmentNum) {
    const size_t n = listPos.size();
    if (n < 2) return nullptr;
    // Two nodes form a straight line and come back as a copy; segmentNum and the cap play no part.
    if (n == 2) return std::make_shared<std::vector<Vec3>>(listPos);
    // Every piece gets the same count: 4 nodes with 10 segments give 1 + 3 * 10 = 31 points. With
    // a segmentNum of 0 or less only the first node is returned.
    std::vector<int64_t> counts(n - 1, segmentNum);
    const int64_t total = CountSamples(counts, "Curve");
    if (total < 0) return nullptr;
    auto out = std::make_shared<std::vector<Vec3>>();
    out->reserve(static_cast<size_t>(total));
    out->push_back(listPos[0]);
    SampleNodes(listPos, counts, [&](size_t, int64_t, int64_t, const Vec3& p) { out->push_back(p); });
    return out;
}

BezierUtils::Array<Road::PosInfo> BezierUtils::GetRoadBeizerList(const std::vector<Road::NodeInfo>& listPos) {
    const size_t n = listPos.size();
    if (n < 2) return nullptr;
    auto out = std::make_shared<std::vector<Road::PosInfo>>();
    if (n == 2) {
        *out = {{listPos[0].vPos, 0}, {listPos[1].vPos, 0}};
        FillDistances(*out);
        return out;
    }
    std::vector<Vec3> nodes;
    std::vector<int64_t> counts;
    nodes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        nodes.push_back(listPos[i].vPos);
        // The count of a piece sits on the node it starts from, so nSegment of the last node is
        // not used.
        if (i + 1 < n) counts.push_back(listPos[i].nSegment);
    }
    const int64_t total = CountSamples(counts, "Road line");
    if (total < 0) return nullptr;
    out->reserve(static_cast<size_t>(total));
    out->push_back({nodes[0], 0});
    // The distance is a placeholder here; FillDistances sets it once all the positions are known.
    SampleNodes(nodes, counts, [&](size_t, int64_t, int64_t, const Vec3& p) { out->push_back({p, 0}); });
    FillDistances(*out);
    return out;
}

// Builds positions as the road version does and blends the left and right widths along each piece.
// The random part applies only when fRandomWidth is above 0 and there are enough nodes; two nodes
// are returned with their widths as given.
BezierUtils::Array<River::PosInfo> BezierUtils::GetRiverBeizerList(const std::vector<River::NodeInfo>& listPos,
                                                                   float fRandomWidth) {
    const size_t n = listPos.size();
    if (n < 2) return nullptr;
    auto out = std::make_shared<std::vector<River::PosInfo>>();
    if (n == 2) {
        for (const auto& node : listPos) out->push_back({node.vPos, 0, node.fLWidth, node.fRWidth});
        FillDistances(*out);
        return out;
    }
    std::vector<Vec3> nodes;
    std::vector<int64_t> counts;
    nodes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        nodes.push_back(listPos[i].vPos);
        if (i + 1 < n) counts.push_back(listPos[i].nSegment);
    }
    const int64_t total = CountSamples(counts, "River line");
    if (total < 0) return nullptr;
    out->reserve(static_cast<size_t>(total));
    out->push_back({nodes[0], 0, listPos[0].fLWidth, listPos[0].fRWidth});
    // Widths of the current piece, varied away from the river's ends only.
    size_t cur = SIZE_MAX;
    float L0 = 0, R0 = 0, L1 = 0, R1 = 0;
    const int64_t sn = static_cast<int64_t>(n);
    SampleNodes(nodes, counts, [&](size_t k, int64_t kk, int64_t m, const Vec3& p) {
        if (k != cur) {
            cur = k;
            L0 = listPos[k].fLWidth;
            R0 = listPos[k].fRWidth;
            L1 = listPos[k + 1].fLWidth;
            R1 = listPos[k + 1].fRWidth;
            const int64_t sk = static_cast<int64_t>(k);
            // Varied pieces run from 4 to n - 5: with 12 nodes these are 4 to 7, and below 9 nodes
            // there are none.
            if (sk >= 4 && sk < sn - 4 && fRandomWidth > 0) {
                // The offset depends only on the node's x and z, so two varied neighbours agree on
                // the width at their shared node and a rebuilt river looks the same. Both sides
                // get the same offset.
                const float o0 = NoiseUtilsFast::PerlinNoise(nodes[k].x * 0.1f, nodes[k].z * 0.1f, 0) * fRandomWidth;
                const float o1 =
                    NoiseUtilsFast::PerlinNoise(nodes[k + 1].x * 0.1f, nodes[k + 1].z * 0.1f, 0) * fRandomWidth;
                L0 += o0;
                R0 += o0;
                L1 += o1;
                R1 += o1;
            }
        }
        // Never 0 and exactly 1 at the last sample, so a piece ends on its end node's width. Going
        // from 2 to 6 in four samples gives 3, 4, 5 and 6.
        const float f = static_cast<float>(kk) / static_cast<float>(m);
        out->push_back({p, 0, L0 + (L1 - L0) * f, R0 + (R1 - R0) * f});
    });
    FillDistances(*out);
    return out;
}

// Adds a point before and after each sharp corner and keeps the corner itself. With fewer than
// three points or no corner, the caller gets its own list back, shared and not copied; otherwise a
// new list is built and the input stays unchanged.
BezierUtils::Array<Road::PosInfo> BezierUtils::SmoothRoadCorner(const Array<Road::PosInfo>& listPos, float fAddDis,
                                                                float fCornerAngle) {
    if (!listPos) return nullptr;
    const auto& in = *listPos;
    const size_t n = in.size();
    if (n < 3) return listPos;
    std::vector<char> corner(n, 0);
    size_t corners = 0;
    for (size_t j = 1; j + 1 < n; ++j) {
        const Vec3 a = VMU::Normalize(VMU::Sub(in[j - 1].vPos, in[j].vPos));
        const Vec3 b = VMU::Normalize(VMU::Sub(in[j + 1].vPos, in[j].vPos));
        // Both unit vectors point away from the node, so their dot product is -1 on a straight
        // line, 0 at a right angle and near 1 at a hairpin. fCornerAngle is therefore a cosine,
        // not an angle: at -0.5 a right angle counts as a corner. Both legs must exceed 2 *
        // fAddDis to leave room for the added points.
        if (VMU::Dot(a, b) > static_cast<double>(fCornerAngle) &&
            VMU::Distance(in[j - 1].vPos, in[j].vPos) > 2 * fAddDis &&
            VMU::Distance(in[j + 1].vPos, in[j].vPos) > 2 * fAddDis) {
            corner[j] = 1;
            ++corners;
        }
    }
    if (corners == 0) return listPos;
    auto out = std::make_shared<std::vector<Road::PosInfo>>();
    out->reserve(n + 2 * corners);
    out->push_back(in[0]);
    for (size_t j = 1; j + 1 < n; ++j) {
        if (!corner[j]) {
            out->push_back(in[j]);
            continue;
        }
        // Neighbours are taken from the input and not from out, so points added at one corner do
        // not affect the next.
        const Vec3& P = in[j - 1].vPos;
        const Vec3& S = in[j].vPos;
        const Vec3& Q = in[j + 1].vPos;
        Vec3 c[2];
        GetControlPoint(P, S, Q, c);
        // The path through the handle stands in for the curve's length: with fAddDis 2 and a path
        // of 10, t0 is 0.8. That path is never shorter than the leg, so for fAddDis of 0 or more
        // t0 stays above 0.5 and t1 below it.
        const float t0 = 1 - fAddDis / (VMU::Distance(P, c[0]) + VMU::Distance(c[0], S));
        const float t1 = fAddDis / (VMU::Distance(S, c[1]) + VMU::Distance(c[1], Q));
        // The distance is taken as the corner's own minus fAddDis, not measured, and points
        // further on keep theirs.
        out->push_back({CalculateBezierPoint(t0, P, c[0], S), in[j].fDis - fAddDis});
        out->push_back(in[j]);
        out->push_back({CalculateBezierPoint(t1, S, c[1], Q), in[j].fDis + fAddDis});
    }
    out->push_back(in[n - 1]);
    return out;
}

// Value noise

const float NoiseUtils::persistence = 0.5f;
// The octaves run at frequencies 1, 2, 4 and 8 with amplitudes 1, 0.5, 0.25 and 0.125, so the sum
// can reach 1.875 in size; it is not scaled back to 1.
const int32_t NoiseUtils::Number_Of_Octaves = 4;

namespace {

// Integer steps wrap in 32 bits, so they run unsigned.
float NoiseU(uint32_t x, uint32_t y) {
    uint32_t n = x + 57u * y;
    n = n ^ (n << 13);
    // The mask clears the sign bit, leaving 0 to 2^31 - 1, which the next line maps to the range
    // from 1 down to -1; 2^30 lands on 0.
    const uint32_t v = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return static_cast<float>(static_cast<int32_t>(v)) * -9.31322575e-10f + 1.0f;
}

float SmoothedU(uint32_t x, uint32_t y) {
    const float corners = (NoiseU(x - 1, y - 1) + NoiseU(x + 1, y - 1) + NoiseU(x - 1, y + 1) + NoiseU(x + 1, y + 1));
    const float sides = (NoiseU(x - 1, y) + NoiseU(x + 1, y) + NoiseU(x, y - 1) + NoiseU(x, y + 1));
    // The weights add up to 1 (0.25 + 4 * 0.125 + 4 * 0.0625), so smoothing keeps the range of
    // NoiseU.
    return NoiseU(x, y) * 0.25f + sides * 0.125f + corners * 0.0625f;
}

// The low 32 bits of trunc(v) for finite v (exact: fmod of an integral double).
uint32_t Wrap32(float v) {
    const double r = std::fmod(std::trunc(static_cast<double>(v)), 4294967296.0);
    // The step through int64 matters for negative values, as converting a negative double straight
    // to unsigned is undefined. -3 becomes 4294967293, the same bits as the int -3.
    return static_cast<uint32_t>(static_cast<int64_t>(r));
}

}  // namespace

float NoiseUtils::Noise(int x, int y) { return NoiseU(static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }

float NoiseUtils::SmoothedNoise(int x, int y) {
    return SmoothedU(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Gives a at x = 0, their mean at 0.5 and b at 1, with a slope of zero at both ends.
float NoiseUtils::Cosine_Interpolate(float a, float b, float x) {
    const float ft = x * 3.1415927f;
    const float f = (1 - static_cast<float>(std::cos(static_cast<double>(ft)))) * 0.5f;
    return a * (1 - f) + b * f;
}

float NoiseUtils::InterpolatedNoise(float x, float y) {
    // Wrap32 needs finite input. PerlinNoise can also get here with an infinity when a large
    // coordinate overflows on scaling, and that octave then adds 0.
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    const uint32_t ix = Wrap32(x), iy = Wrap32(y);
    const float fx = x - std::trunc(x), fy = y - std::trunc(y);
    const float v1 = SmoothedU(ix, iy), v2 = SmoothedU(ix + 1, iy);
    const float v3 = SmoothedU(ix, iy + 1), v4 = SmoothedU(ix + 1, iy + 1);
    return Cosine_Interpolate(Cosine_Interpolate(v1, v2, fx), Cosine_Interpolate(v3, v4, fx), fy);
}

float NoiseUtils::PerlinNoise(float x, float y) {
    float total = 0;
    for (int32_t i = 0; i < Number_Of_Octaves; ++i) {
        const float frequency = static_cast<float>(std::pow(2.0, i));
        const float amplitude = static_cast<float>(std::pow(static_cast<double>(persistence), i));
        total += InterpolatedNoise(x * frequency, y * frequency) * amplitude;
    }
    return total;
}

// Improved gradient noise

const int32_t NoiseUtilsFast::perm[257] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180, 151};

// The low four bits pick one of twelve directions, so the dot product is just a sum of two signed
// coordinates. Cases 12 to 15 repeat 0, 9, 1 and 11 to fill the sixteen slots.
float NoiseUtilsFast::Grad(int hash, float x, float y, float z) {
    switch (hash & 15) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x + z;
        case 5: return -x + z;
        case 6: return x - z;
        case 7: return -x - z;
        case 8: return y + z;
        case 9: return -y + z;
        case 10: return y - z;
        case 11: return -y - z;
        case 12: return y + x;
        case 13: return -y + z;
        case 14: return y - x;
        default: return -y - z;
    }
}

namespace {

// floor(v) AND 255, taken without an int32 conversion (v finite).
int Cell255(float fl) {
    double r = std::fmod(static_cast<double>(fl), 256.0);
    // fmod keeps the sign of its input, so cell -1 comes out as -1 and is moved to 255. The noise
    // therefore repeats every 256 units along each axis.
    if (r < 0) r += 256.0;
    return static_cast<int>(r) & 255;
}

}  // namespace

float NoiseUtilsFast::PerlinNoise(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    // The floors are taken before x, y and z are cut down to their fractions, because the cell
    // numbers need the whole coordinates.
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = Cell255(fx), Y = Cell255(fy), Z = Cell255(fz);
    x -= fx;
    y -= fy;
    z -= fz;
    const float u = Fade(x), v = Fade(y), w = Fade(z);
    // Hashes the cell one axis at a time. The mask keeps each index within 0 to 255, and the + 1
    // for the far neighbour can reach 256, which is why perm has 257 entries.
    const int A = (perm[X] + Y) & 255, AA = (perm[A] + Z) & 255, AB = (perm[A + 1] + Z) & 255;
    const int B = (perm[X + 1] + Y) & 255, BA = (perm[B] + Z) & 255, BB = (perm[B + 1] + Z) & 255;
    // Blends the gradients of the eight cell corners along x, then y, then z. A corner on the far
    // side of an axis gets that offset less 1, its distance from that corner.
    return Lerp(Lerp(Lerp(Grad(perm[AA], x, y, z), Grad(perm[BA], x - 1, y, z), u),
                     Lerp(Grad(perm[AB], x, y - 1, z), Grad(perm[BB], x - 1, y - 1, z), u), v),
                Lerp(Lerp(Grad(perm[AA + 1], x, y, z - 1), Grad(perm[BA + 1], x - 1, y, z - 1), u),
                     Lerp(Grad(perm[AB + 1], x, y - 1, z - 1), Grad(perm[BB + 1], x - 1, y - 1, z - 1), u), v),
                w);
}

// First-value cache

namespace {

template <class Map, class V, class Eq>
bool CheckIn(Map& map, const std::string& name, const V& value, Eq&& eq) {
    auto it = map.find(name);
    if (it != map.end()) return eq(it->second, value);
    map.emplace(name, value);
    return true;
}

// Compared with a sum of squared differences, so it allows a distance of about 0.00001.
constexpr float kNear = 9.9999994e-11f;

}  // namespace

bool CheckDefaultValue::Check(const std::string& name, bool value) {
    return CheckIn(m_dicBool, name, value, [](bool a, bool b) { return a == b; });
}
bool CheckDefaultValue::Check(const std::string& name, int32_t value) {
    return CheckIn(m_dicInt, name, value, [](int32_t a, int32_t b) { return a == b; });
}
bool CheckDefaultValue::Check(const std::string& name, float value) {
    // Exact comparison, unlike colours and vectors. A stored NaN fails every later check, as NaN
    // equals nothing.
    return CheckIn(m_dicFloat, name, value, [](float a, float b) { return a == b; });
}
bool CheckDefaultValue::Check(const std::string& name, const Platform::Color& value) {
    return CheckIn(m_dicColor, name, value, [](const Platform::Color& a, const Platform::Color& b) {
        const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
        return r * r + g * g + bl * bl + al * al < kNear;
    });
}
bool CheckDefaultValue::Check(const std::string& name, const Platform::Vec2& value) {
    return CheckIn(m_dicVector2, name, value, [](const Platform::Vec2& a, const Platform::Vec2& b) {
        const float x = a.x - b.x, y = a.y - b.y;
        return x * x + y * y < kNear;
    });
}
bool CheckDefaultValue::Check(const std::string& name, const Platform::Vec4& value) {
    return CheckIn(m_dicVector4, name, value, [](const Platform::Vec4& a, const Platform::Vec4& b) {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z, w = a.w - b.w;
        return x * x + y * y + z * z + w * w < kNear;
    });
}

// Both handles are taken by reference and cleared, so a second call does nothing, and either may
// be empty from the start.
void StripUtils::DestroyChunk(std::shared_ptr<Platform::Mesh>& mesh, Platform::Ref<Platform::SceneObject>& obj) {
    if (mesh) {
        // Comes before the reset, which may drop the last owner and leave nothing to pass on.
        Platform::DestroyAsset(*mesh);
        mesh.reset();
    }
    if (obj) {
        Platform::DestroyNow(obj);
        obj = {};
    }
}

}  // namespace OrvaneEngine
