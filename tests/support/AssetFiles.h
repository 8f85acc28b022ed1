#pragma once
// Asset files for tests, made here without any library: an RGBA PNG (deflate in stored blocks,
// so the bytes are plain to see) and a PCM WAV header with its samples.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OrvaneTest {

inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A w x h RGBA8 PNG; pixel(x, y) with y counted from the top row, as the file stores rows.
inline std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, const std::function<Rgba(uint32_t, uint32_t)>& pixel = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, Crc32(body.data(), body.size()));
    };
    std::vector<uint8_t> header;
    be32(header, w);
    be32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk("IHDR", header);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (uint32_t x = 0; x < w; ++x) {
            Rgba c = pixel ? pixel(x, y) : Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255};
            raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

// A PCM WAV of `samples` frames of silence.
inline std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t frequency, uint16_t bits, uint32_t samples) {
    const uint32_t data = samples * channels * (bits / 8);
    std::vector<uint8_t> out;
    auto le = [&](uint64_t x, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
    };
    text("RIFF");
    le(36 + data, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(channels, 2);
    le(frequency, 4);
    le(uint64_t(frequency) * channels * (bits / 8), 4);
    le(channels * (bits / 8), 2);
    le(bits, 2);
    text("data");
    le(data, 4);
    out.resize(out.size() + data, 0);
    return out;
}

}  // namespace OrvaneTest
