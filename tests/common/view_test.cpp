// The page in a window of another size: where it shows, which page pixel each window pixel
// shows, and the pointer mapped back by the same rule.
#include "backends/view.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "backends/scale.hpp"

namespace gfx {
namespace {

TEST(View, TheLargestCentredRectangleOfThePagesShape) {
    struct Case {
        int w, h;
        View expected;
    };
    const std::vector<Case> cases = {
        {800, 600, {0, 0, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}},
        {1920, 1080, {240, 0, 1440, 1080}},  // black left and right
        {1000, 1000, {0, 125, 1000, 750}},   // black above and below
        {1000, 700, {33, 0, 933, 700}},      // 700 * 4 / 3 is not whole: rounded down
        {801, 601, {0, 0, 801, 600}},
        {0, 0, {0, 0, 1, 1}},  // nothing to divide by zero later
        {-5, 300, {0, 149, 1, 1}},
    };
    for (const Case& c : cases) {
        const View v = fit_view(c.w, c.h);
        EXPECT_EQ(v, c.expected) << c.w << " x " << c.h << ": got " << v.x << " " << v.y << " "
                                 << v.width << " " << v.height;
    }
}

TEST(View, WindowPixelsMapToPagePixelsAlsoPastTheEdges) {
    const View same = fit_view(800, 600);
    const View doubled = fit_view(1600, 1200);
    const View wide = fit_view(1920, 1080);  // page at x 240 ... 1679, scale 1.8
    struct Case {
        const char* name;
        View v;
        int window;
        int page_x;
    };
    const std::vector<Case> cases = {
        {"same size", same, 123, 123},
        {"same size, left of the window", same, -3, -3},
        {"doubled", doubled, 3, 1},
        {"doubled, last column", doubled, 1599, 799},
        {"doubled, one past the page", doubled, 1600, 800},
        {"doubled, 3 left of the page is -1.5: column -2", doubled, -3, -2},
        {"doubled, 1 left of the page", doubled, -1, -1},
        {"letterboxed, the black band's left edge", wide, 0, -134},
        {"letterboxed, the page's first column", wide, 240, 0},
        {"letterboxed, just before it", wide, 239, -1},
        {"letterboxed, the page's last column", wide, 1679, 799},
        {"letterboxed, right of the page", wide, 1919, 932},
        {"huge values stay in int", same, 2147483647, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(page_x(c.v, c.window), c.page_x) << c.name;
    EXPECT_EQ(page_y(wide, 0), 0);
    EXPECT_EQ(page_y(wide, 1079), 599);
    EXPECT_EQ(page_y(doubled, -3), -2);
}

// A page with a different colour in every pixel of a small pattern.
Page pattern() {
    Page p{};
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            p[static_cast<std::size_t>(y) * kPageWidth + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    return p;
}

PixelTable identity_table() {
    PixelTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint32_t>(i);
    return t;
}

struct Image {
    int w, h;
    std::vector<std::uint32_t> px;
    Image(int width, int height) : w(width), h(height), px(std::size_t(width) * height, 0xDEAD) {}
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

TEST(Scaler, EveryWindowPixelShowsThePagePixelThePointerMapsTo) {
    const Page page = pattern();
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{800, 600}, {1600, 1200}, {1000, 700}, {1234, 987}}) {
        Image img(w, h);
        Scaler s;
        s.set_view(fit_view(w, h));
        const RowBand written = s.convert(page, identity_table(), kAllRows, img.px.data(), w);
        const View v = s.view();
        EXPECT_EQ(written, (RowBand{v.y, v.y + v.height - 1})) << w << " x " << h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
                const std::uint32_t want =
                    inside ? page[std::size_t(page_y(v, y)) * kPageWidth + page_x(v, x)] : 0xDEAD;
                ASSERT_EQ(img.at(x, y), want) << w << " x " << h << " at " << x << ", " << y;
            }
        }
    }
}

TEST(Scaler, AtTwiceTheSizeEveryPagePixelIsATwoByTwoBlock) {
    const Page page = pattern();
    Image img(1600, 1200);
    Scaler s;
    s.set_view(fit_view(1600, 1200));
    s.convert(page, identity_table(), kAllRows, img.px.data(), 1600);
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const std::uint32_t c = page[std::size_t(y) * kPageWidth + x];
            ASSERT_EQ(img.at(2 * x, 2 * y), c);
            ASSERT_EQ(img.at(2 * x + 1, 2 * y), c);
            ASSERT_EQ(img.at(2 * x, 2 * y + 1), c);
            ASSERT_EQ(img.at(2 * x + 1, 2 * y + 1), c);
        }
    }
}

TEST(Scaler, ConvertsOnlyTheWindowRowsOfTheChangedPageRows) {
    const Page page = pattern();
    Image img(1600, 1200);
    Scaler s;
    s.set_view(fit_view(1600, 1200));
    const RowBand written = s.convert(page, identity_table(), {10, 12}, img.px.data(), 1600);
    EXPECT_EQ(written, (RowBand{20, 25}));
    EXPECT_EQ(img.at(0, 19), 0xDEADu);
    EXPECT_EQ(img.at(0, 26), 0xDEADu);
    EXPECT_EQ(img.at(4, 20), page[10 * kPageWidth + 2]);
    EXPECT_TRUE(s.convert(page, identity_table(), {}, img.px.data(), 1600).empty());
}

TEST(ChangedRows, FromTheFirstDifferingRowToTheLast) {
    Page a{};
    Page b{};
    EXPECT_TRUE(changed_rows(a, b).empty());
    b[5 * kPageWidth + 799] = 1;
    EXPECT_EQ(changed_rows(a, b), (RowBand{5, 5}));
    b[599 * kPageWidth] = 2;
    EXPECT_EQ(changed_rows(a, b), (RowBand{5, 599}));
    copy_rows(a, b, {5, 599});
    EXPECT_TRUE(changed_rows(a, b).empty());
    RowBand band;
    band.add({});
    EXPECT_TRUE(band.empty());
    band.add({7, 9});
    band.add({2, 3});
    EXPECT_EQ(band, (RowBand{2, 9}));
}

}  // namespace
}  // namespace gfx
