#pragma once
// The engine's PNG writer over libpng: 8-bit RGBA, rows from the top, optional text chunks. The
// compression level and the row filter are fixed and no time chunk is written, so one image
// always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Graphics/Raster/Image8.h"

namespace Platform {

class PngWriter {
public:
    static constexpr int kMaxSide = 16384;
    using TextChunks = std::vector<std::pair<std::string, std::string>>;  // keyword, text

    // The file's bytes. Throws std::invalid_argument for a side outside 1..kMaxSide or pixels
    // that are not width * height * 4 bytes, std::runtime_error with libpng's reason otherwise.
    static std::vector<uint8_t> Encode(int width, int height, std::span<const uint8_t> rgba,
                                       const TextChunks& text = {});
    // Encode, then Files::WriteAtomic (IoError on a failed write; the old file stays).
    static void Write(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba,
                      const TextChunks& text = {});
    static std::vector<uint8_t> Encode(const Image8& image, const TextChunks& text = {}) {
        return Encode(image.width, image.height, image.rgba, text);
    }
    static void Write(const std::filesystem::path& path, const Image8& image, const TextChunks& text = {}) {
        Write(path, image.width, image.height, image.rgba, text);
    }
};

}  // namespace Platform
