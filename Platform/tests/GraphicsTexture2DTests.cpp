// Texture2D made by code: blank textures and their sizes, pixel reads clamped and counted from the
// bottom row (also over a decoded PNG), whole-picture and raw round trips, refused lengths.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/Threads/Log.h"
#include "tests/support/AssetFiles.h"

using namespace Platform;

namespace {

bool Same(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

TEST(Texture2DPixels, BlankSidesOutsideTheRangeAreRefused) {
    Texture2D t(3, 2);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(t.pixels, std::vector<uint8_t>(24, 0));
    EXPECT_EQ(t.format, TextureFormat::RGBA32);
    EXPECT_EQ(Texture2D(1, 1, TextureFormat::RGB24).GetPixel(0, 0).a, 1.0f);
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 4}, {Texture2D::kMaxSide + 1, 1}, {Texture2D::kMaxSide, Texture2D::kMaxSide}})
        EXPECT_THROW(Texture2D(w, h), AssetError) << w << " x " << h;
}

TEST(Texture2DPixels, ADecodedPngReadsFromTheBottomRowAndClampsAtBothEnds) {
    // Pixel (x, y from the top) = (10x, 100 + y, 7, 40y + 5): three rows of two.
    const auto png = OrvaneTest::MakePng(2, 3, [](uint32_t x, uint32_t y) {
        return OrvaneTest::Rgba{uint8_t(10 * x), uint8_t(100 + y), 7, uint8_t(40 * y + 5)};
    });
    const auto t = Texture2D::DecodePng(png.data(), png.size());
    auto top = [](int x, int yTop) { return Color((10 * x) / 255.0f, (100 + yTop) / 255.0f, 7 / 255.0f, (40 * yTop + 5) / 255.0f); };
    struct Case {
        int x, y;   // as asked, y from the bottom
        int tx, ty; // the pixel expected, y from the top of the file
    };
    for (const Case& c : {Case{0, 0, 0, 2}, Case{1, 2, 1, 0}, Case{0, 1, 0, 1}, Case{-1, -1, 0, 2}, Case{2, 3, 1, 0},
                          Case{5, -7, 1, 2}, Case{-3, 99, 0, 0}})
        EXPECT_TRUE(Same(t->GetPixel(c.x, c.y), top(c.tx, c.ty))) << c.x << "," << c.y;
    // The last row of `pixels` is y = 0.
    EXPECT_EQ(t->pixels[(2 * 2 + 1) * 4 + 1], 102);
    EXPECT_EQ(t->GetPixel(1, 0).g, 102 / 255.0f);
    const auto all = t->GetPixels();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(Same(all[0], top(0, 2)));
    EXPECT_TRUE(Same(all[5], top(1, 0)));
    EXPECT_TRUE(Same(Texture2D().GetPixel(0, 0), Color(0, 0, 0, 0)));
}

TEST(Texture2DPixels, SetPixelsThenGetPixelsGiveTheSameAndWrongCountsChangeNothing) {
    Texture2D t(3, 2);
    std::vector<Color> colors;
    for (int i = 0; i < 6; ++i) colors.emplace_back(i / 255.0f, (50 + i) / 255.0f, 1.0f, (200 - i) / 255.0f);
    ASSERT_TRUE(t.SetPixels(colors));
    const auto back = t.GetPixels();
    ASSERT_EQ(back.size(), colors.size());
    for (size_t i = 0; i < colors.size(); ++i) EXPECT_TRUE(Same(back[i], colors[i])) << i;
    // Bottom row first: colour 0 lands in the last row of `pixels`.
    EXPECT_EQ(t.pixels[3 * 4 + 1], 50);

    const auto before = t.pixels;
    LogCapture log;
    EXPECT_FALSE(t.SetPixels(std::vector<Color>(5)));
    EXPECT_EQ(t.pixels, before);
    EXPECT_EQ(log.Count(LogType::Error), 1u);

    t.SetPixel(-1, 0, Color(1, 1, 1, 1));
    t.SetPixel(3, 0, Color(1, 1, 1, 1));
    EXPECT_EQ(t.pixels, before);
    t.SetPixel(2, 1, Color(2, -1, 0.5f, 1));  // clamped components
    EXPECT_TRUE(Same(t.GetPixel(2, 1), Color(1, 0, 128 / 255.0f, 1)));

    Texture2D rgb(1, 1, TextureFormat::RGB24);
    rgb.SetPixel(0, 0, Color(0.2f, 0.4f, 0.6f, 0));
    EXPECT_EQ(rgb.GetPixel(0, 0).a, 1.0f);
}

TEST(Texture2DPixels, RawDataIsBottomRowFirstAndAWrongLengthIsRefused) {
    Texture2D t(2, 2);
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(t.LoadRawTextureData(raw));
    EXPECT_EQ(t.GetRawTextureData(), raw);
    EXPECT_EQ(t.GetPixel(0, 0).r, 1 / 255.0f);
    EXPECT_EQ(t.pixels[0], 9);  // the top row of `pixels` is the second row of the raw data
    LogCapture log;
    for (size_t n : {size_t(0), size_t(15), size_t(17)}) {
        EXPECT_FALSE(t.LoadRawTextureData(std::vector<uint8_t>(n, 99))) << n;
        EXPECT_EQ(t.GetRawTextureData(), raw) << n;
    }
    EXPECT_EQ(log.Count(LogType::Error), 3u);
}

TEST(Texture2DPixels, ApplyIsCounted) {
    Texture2D t(1, 1);
    EXPECT_EQ(t.applyCount(), 0);
    t.Apply();
    t.Apply();
    EXPECT_EQ(t.applyCount(), 2);
}
