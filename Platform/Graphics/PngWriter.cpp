/*
 * Encodes RGBA pixels to PNG bytes in memory through libpng, and Write hands the finished bytes to
 * an atomic file write. Encode checks the sizes, builds the row and text tables, and lets
 * RunWriter make the libpng calls that can jump. Errors travel from OnError through a PngError and
 * a jump to RunWriter, then leave Encode as an exception once libpng's structures are freed.
 */
#include "Platform/Graphics/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Platform/IO/Files.h"

namespace Platform {

namespace {

struct PngError {
    char message[256] = {};
};

// libpng requires that an error handler does not return, so this keeps the text (cut to 255
// characters) and jumps back to the setjmp in RunWriter.
void OnError(png_structp png, png_const_charp text) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng delivers the file in pieces, appended here in order to Encode's vector.
void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void OnFlush(png_structp) {}

// libpng's part of Encode, false after a libpng error. It holds nothing with a destructor, so the
// error's jump back here clobbers nothing.
[[gnu::noinline]] bool RunWriter(png_structp png, png_infop info, std::vector<uint8_t>* out, int width, int height,
                                 png_bytepp rows, png_textp text, int textCount) {
    // setjmp gives 0 on the first pass and 1 when OnError jumps here, so an error in any call
    // below ends as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, OnWrite, OnFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    if (textCount > 0) png_set_text(png, info, text, textCount);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::vector<uint8_t> PngWriter::Encode(int width, int height, std::span<const uint8_t> rgba, const TextChunks& text) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        throw std::invalid_argument("PngWriter: size " + std::to_string(width) + " x " + std::to_string(height) +
                                    " is outside 1.." + std::to_string(kMaxSide));
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // A 2 x 3 image needs 8 bytes a row and 24 in all; the row pointers below rely on this exact
    // size.
    if (rgba.size() != rowBytes * static_cast<size_t>(height))
        throw std::invalid_argument("PngWriter: " + std::to_string(rgba.size()) + " pixel bytes for " +
                                    std::to_string(width) + " x " + std::to_string(height) + " RGBA");

    // Everything the encoder touches is made before the jump point, so a libpng error only has
    // to free libpng's own structures.
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng's row type is not const, hence the cast. The rows point into the caller's pixels
    // without a copy.
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + rowBytes * static_cast<size_t>(y));
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        std::memset(&chunks[i], 0, sizeof(png_text));
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // Key and text point into `text`, which must stay unchanged until the writer is done.
        chunks[i].key = const_cast<png_charp>(text[i].first.c_str());
        chunks[i].text = const_cast<png_charp>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }
    PngError error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (!png) throw std::runtime_error("PngWriter: libpng could not start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("PngWriter: libpng could not start");
    }
    const bool written = RunWriter(png, info, &out, width, height, rows.data(), chunks.data(), static_cast<int>(chunks.size()));
    // Runs after success and failure alike, before the throw below, so libpng's structures are
    // freed on both paths.
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error(std::string("PngWriter: ") + error.message);
    return out;
}

void PngWriter::Write(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba,
                      const TextChunks& text) {
    std::vector<uint8_t> bytes = Encode(width, height, rgba, text);
    // Encoding is complete before the path is touched, so an encoding error leaves an existing
    // file as it was.
    Files::WriteAtomic(path, bytes.data(), bytes.size());
}

}  // namespace Platform
