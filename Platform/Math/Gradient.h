#pragma once
// A colour gradient: colour keys and alpha keys, each evaluated linearly between its keys and
// held at the end keys outside them. Keys are kept sorted by time; without keys a channel reads
// white / opaque. A new gradient runs white to white, opaque.
#include <algorithm>
#include <vector>

#include "Platform/Math/Color.h"

namespace Platform {

struct GradientColorKey {
    Color color;
    float time = 0;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

class Gradient {
public:
    Gradient() : colorKeys_{{Color{1, 1, 1, 1}, 0}, {Color{1, 1, 1, 1}, 1}}, alphaKeys_{{1, 0}, {1, 1}} {}

    // Copies of the keys, as the engine hands them out.
    std::vector<GradientColorKey> colorKeys() const { return colorKeys_; }
    std::vector<GradientAlphaKey> alphaKeys() const { return alphaKeys_; }
    void colorKeys(std::vector<GradientColorKey> keys) { colorKeys_ = Sorted(std::move(keys)); }
    void alphaKeys(std::vector<GradientAlphaKey> keys) { alphaKeys_ = Sorted(std::move(keys)); }
    void SetKeys(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
        colorKeys(std::move(c));
        alphaKeys(std::move(a));
    }
    // Read without a copy.
    const std::vector<GradientColorKey>& colorKeysRef() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeysRef() const { return alphaKeys_; }

    Color Evaluate(float t) const {
        Color c{1, 1, 1, 1};
        if (!colorKeys_.empty()) {
            Seg s = Find(colorKeys_, t);
            const Color& p = colorKeys_[s.i].color;
            const Color& q = colorKeys_[s.j].color;
            c = Color{p.r + (q.r - p.r) * s.f, p.g + (q.g - p.g) * s.f, p.b + (q.b - p.b) * s.f, 1};
        }
        if (!alphaKeys_.empty()) {
            Seg s = Find(alphaKeys_, t);
            c.a = alphaKeys_[s.i].alpha + (alphaKeys_[s.j].alpha - alphaKeys_[s.i].alpha) * s.f;
        }
        return c;
    }

private:
    struct Seg {
        size_t i, j;
        float f;
    };
    template <typename K>
    static std::vector<K> Sorted(std::vector<K> keys) {
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; });
        return keys;
    }
    // The keys around t and the fraction between them; the end key outside the range (a NaN t
    // reads as the first key).
    template <typename K>
    static Seg Find(const std::vector<K>& keys, float t) {
        if (!(t > keys.front().time)) return {0, 0, 0};
        if (t >= keys.back().time) return {keys.size() - 1, keys.size() - 1, 0};
        size_t j = 1;
        while (keys[j].time < t) ++j;
        const float span = keys[j].time - keys[j - 1].time;
        return {j - 1, j, span > 0 ? (t - keys[j - 1].time) / span : 1.f};
    }

    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace Platform
