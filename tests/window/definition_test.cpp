// The window's one description (window/definition.h), which both windows
// build: the texts as the window shows them, the controls' places in the
// client area, the start position and the captcha pane's fit.
#include "window/definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include "base/codepage.h"

namespace tovrel {
namespace {

std::string describe(const Rect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// The title and the captions, byte for byte, and each one a text code page
// 936 holds, so that the core's texts and both toolkits show it whole.
TEST(WindowDefinition, TextsAreTheWindowsOwn) {
    EXPECT_EQ(kWindowTitle, "Tovrel  Beta v1.0");
    EXPECT_EQ(kFatalReportTitle, "\xe9\x94\x99\xe8\xaf\xaf");  // 错误
    struct Row {
        ControlId id;
        std::string_view caption;
    };
    const Row rows[] = {
        // 页面地址：
        {ControlId::pageAddressLabel,
         "\xe9\xa1\xb5\xe9\x9d\xa2\xe5\x9c\xb0\xe5\x9d\x80\xef\xbc\x9a"},
        {ControlId::clearButton, "\xe6\xb8\x85 \xe7\xa9\xba"},  // 清 空
        {ControlId::getButton, "\xe8\x8e\xb7 \xe5\x8f\x96"},    // 获 取
        // 下载地址：
        {ControlId::downloadAddressLabel,
         "\xe4\xb8\x8b\xe8\xbd\xbd\xe5\x9c\xb0\xe5\x9d\x80\xef\xbc\x9a"},
        {ControlId::copyButton, "\xe5\xa4\x8d \xe5\x88\xb6"},               // 复 制
        {ControlId::captchaLabel, "\xe9\xaa\x8c\xe8\xaf\x81\xe7\xa0\x81"},  // 验证码
        // 先输入页面地址，点击获取，然后输入验证码按回车。
        {ControlId::instructionLabel,
         "\xe5\x85\x88\xe8\xbe\x93\xe5\x85\xa5\xe9\xa1\xb5\xe9\x9d\xa2\xe5\x9c\xb0\xe5\x9d\x80"
         "\xef\xbc\x8c\xe7\x82\xb9\xe5\x87\xbb\xe8\x8e\xb7\xe5\x8f\x96\xef\xbc\x8c\xe7\x84\xb6"
         "\xe5\x90\x8e\xe8\xbe\x93\xe5\x85\xa5\xe9\xaa\x8c\xe8\xaf\x81\xe7\xa0\x81\xe6\x8c\x89"
         "\xe5\x9b\x9e\xe8\xbd\xa6\xe3\x80\x82"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(controlDefinition(row.id).name));
        EXPECT_EQ(controlDefinition(row.id).caption, row.caption);
    }

    std::set<std::string_view> texts{kWindowTitle, kFatalReportTitle, kHeitiFace};
    for (const ControlDefinition& row : kControls) texts.insert(row.caption);
    for (const std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        const std::string ansi = utf8ToAnsi(text);
        EXPECT_EQ(ansi.find('?'), std::string::npos) << "a character code page 936 lacks";
        EXPECT_EQ(ansiToUtf8(ansi), text);
    }
}

// Every control lies inside the client area with a size of its own, under a
// name of its own, with a font its height holds.
TEST(WindowDefinition, ControlsFitTheClientArea) {
    const Rect client{0, 0, kClientWidth, kClientHeight};
    std::set<std::string_view> names;
    for (const ControlDefinition& row : kControls) {
        SCOPED_TRACE(std::string(row.name) + " at " + describe(row.rect));
        EXPECT_GT(row.rect.width, 0);
        EXPECT_GT(row.rect.height, 0);
        EXPECT_TRUE(client.contains(row.rect));
        EXPECT_FALSE(row.name.empty());
        EXPECT_TRUE(names.insert(row.name).second) << "a second control of this name";
        if (row.font.face == FontFace::gui) {
            EXPECT_EQ(row.font, Font{});
        } else {
            EXPECT_TRUE(row.font.weight == 400 || row.font.weight == 700) << row.font.weight;
            EXPECT_GT(row.font.pixelHeight, 0);
            EXPECT_LE(row.font.pixelHeight, row.rect.height);
        }
        const bool captioned = row.kind == ControlKind::label || row.kind == ControlKind::button;
        EXPECT_EQ(!row.caption.empty(), captioned);
    }
    // The client area and the frame around it: 3 pixels on each side, a
    // 22-pixel caption.
    EXPECT_EQ(kOuterWidth - kClientWidth, 2 * 3);
    EXPECT_EQ(kOuterHeight - kClientHeight, 2 * 3 + 22);
}

// Controls overlap only where a raised button lies over a box, taking the
// clicks there; a raised control overlaps at least one other.
TEST(WindowDefinition, OnlyRaisedButtonsOverlapBoxes) {
    for (const ControlDefinition& row : kControls) {
        bool overlapsAny = false;
        for (const ControlDefinition& other : kControls) {
            if (&other == &row || !row.rect.overlaps(other.rect)) continue;
            overlapsAny = true;
            SCOPED_TRACE(std::string(row.name) + " over " + std::string(other.name));
            EXPECT_NE(row.raised, other.raised) << "exactly one of them is raised";
            const ControlDefinition& above = row.raised ? row : other;
            const ControlDefinition& below = row.raised ? other : row;
            EXPECT_EQ(above.kind, ControlKind::button);
            EXPECT_TRUE(below.kind == ControlKind::lineBox ||
                        below.kind == ControlKind::multiLineBox);
        }
        if (row.raised) {
            EXPECT_TRUE(overlapsAny) << row.name << " is raised over nothing";
        }
    }
}

// The outer corner centres the outer size on the screen, each quotient
// truncated (towards zero on a screen smaller than the window): the size the
// frame gives (Windows), or 428 x 314 (the Qt window, before its frame is
// known).
TEST(WindowDefinition, StartPositionCentresTruncating) {
    struct Row {
        Rect screen;
        Size outer;
        Point corner;
    };
    const Size nominal{kOuterWidth, kOuterHeight};
    const Row rows[] = {
        {{0, 0, 1024, 768}, nominal, {298, 227}},
        {{0, 0, 1023, 767}, nominal, {297, 226}},  // 595 / 2 and 453 / 2
        {{0, 0, 1025, 769}, nominal, {298, 227}},
        {{1920, -200, 1280, 1024}, nominal, {1920 + 426, -200 + 355}},
        {{0, 0, kOuterWidth, kOuterHeight}, nominal, {0, 0}},
        {{0, 0, kOuterWidth - 1, kOuterHeight - 1}, nominal, {0, 0}},
        {{0, 0, kOuterWidth - 2, kOuterHeight - 3}, nominal, {-1, -1}},
        // Wine's frame at 96 dpi, and at 144 dpi around 633 x 429.
        {{0, 0, 1023, 767}, {428, 311}, {297, 228}},
        {{0, 0, 1023, 767}, {639, 463}, {192, 152}},
        {{0, 0, 1024, 768}, {639, 463}, {192, 152}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.screen));
        EXPECT_EQ(startPosition(row.screen, row.outer), row.corner);
    }
    EXPECT_EQ(startPosition({0, 0, 1023, 767}), (Point{297, 226}));
}

// A length of the 96-dpi layout at another scale, rounded to the nearest
// pixel, a half away from zero: on each side of a half.
TEST(WindowDefinition, ScaledLengthsRoundToTheNearestPixel) {
    struct Row {
        int length;
        int dpi;
        int scaled;
    };
    const Row rows[] = {
        {kClientWidth, 144, 633},
        {kClientHeight, 144, 429},  // the client area at 150 %
        {kClientWidth, 120, 528},
        {kClientHeight, 120, 358},  // 527.5 and 357.5
        {kClientWidth, 192, 844},
        {kClientHeight, 192, 572},  //
        {59, 144, 89},
        {58, 144, 87},  // 88.5 up; 87 exactly
        {48, 97, 49},
        {47, 97, 47},  // 48.5 up; 47.49 down
        {1, 144, 2},
        {1, 120, 1},  // 1.5 up; 1.25 down
        {-59, 144, -89},
        {0, 144, 0},                             // away from zero
        {kClientWidth, kBaseDpi, kClientWidth},  // 100 %: unchanged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " at " + std::to_string(row.dpi));
        EXPECT_EQ(scaled(row.length, row.dpi), row.scaled);
    }
}

// At 120, 144 and 192 dpi the window is the 96-dpi layout scaled: every
// control inside the scaled client area, its edges where the scaled edges
// are, touching and overlapping the controls it does at 96 dpi and no
// others.
TEST(WindowDefinition, ScaledLayoutKeepsItsShape) {
    EXPECT_EQ(scaled(Rect{5, 86, 224, 141}, 144), (Rect{8, 129, 336, 212}));
    for (const int dpi : {kBaseDpi, 120, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const Rect client{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
        for (const ControlDefinition& row : kControls) {
            SCOPED_TRACE(std::string(row.name));
            const Rect at = scaled(row.rect, dpi);
            EXPECT_TRUE(client.contains(at)) << describe(at);
            EXPECT_EQ(at.left, scaled(row.rect.left, dpi));
            EXPECT_EQ(at.top, scaled(row.rect.top, dpi));
            EXPECT_EQ(at.right(), scaled(row.rect.right(), dpi));
            EXPECT_EQ(at.bottom(), scaled(row.rect.bottom(), dpi));
            // Within a pixel of the exact size.
            EXPECT_LE(std::abs(at.width * kBaseDpi - row.rect.width * dpi), kBaseDpi);
            EXPECT_LE(std::abs(at.height * kBaseDpi - row.rect.height * dpi), kBaseDpi);
            for (const ControlDefinition& other : kControls)
                EXPECT_EQ(at.overlaps(scaled(other.rect, dpi)), row.rect.overlaps(other.rect))
                    << other.name;
        }
    }
}

// Tab goes through the boxes and the buttons, each once, in the window's
// order, and wraps around; Shift+Tab goes back. From a label, the pane or no
// control, Tab starts at the first, Shift+Tab at the last.
TEST(WindowDefinition, TabOrderWrapsAround) {
    const ControlId order[] = {ControlId::pageAddressBox, ControlId::clearButton,
                               ControlId::getButton,      ControlId::downloadAddressBox,
                               ControlId::copyButton,     ControlId::captchaBox};
    ASSERT_EQ(kTabOrder.size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(std::string(controlDefinition(order[i]).name));
        EXPECT_EQ(kTabOrder[i], order[i]);
        EXPECT_EQ(nextInTabOrder(order[i], false), order[(i + 1) % std::size(order)]);
        EXPECT_EQ(nextInTabOrder(order[i], true),
                  order[(i + std::size(order) - 1) % std::size(order)]);
    }
    for (const ControlDefinition& row : kControls) {
        const bool stop = row.kind == ControlKind::button || row.kind == ControlKind::lineBox ||
                          row.kind == ControlKind::multiLineBox;
        const bool listed =
            std::find(kTabOrder.begin(), kTabOrder.end(), row.id) != kTabOrder.end();
        EXPECT_EQ(listed, stop) << row.name;
        if (stop) continue;
        EXPECT_EQ(nextInTabOrder(row.id, false), ControlId::pageAddressBox) << row.name;
        EXPECT_EQ(nextInTabOrder(row.id, true), ControlId::captchaBox) << row.name;
    }
    EXPECT_EQ(nextInTabOrder(std::nullopt, false), ControlId::pageAddressBox);
    EXPECT_EQ(nextInTabOrder(std::nullopt, true), ControlId::captchaBox);
}

// The pane's inside is 222 x 139 at 1,1 (the border around it): an image
// of that size or smaller keeps it, centred; one pixel more in either
// direction scales it down, its shape kept.
TEST(WindowDefinition, ImagePlaceFitsTheImageToThePane) {
    const Rect pane = controlDefinition(ControlId::browserPane).rect;
    const Rect inside{1, 1, pane.width - 2, pane.height - 2};
    ASSERT_EQ(inside, (Rect{1, 1, 222, 139}));
    struct Row {
        int width;
        int height;
        Rect place;
    };
    const Row rows[] = {
        {120, 40, {52, 50, 120, 40}},     // a captcha
        {1, 1, {111, 70, 1, 1}},          // one pixel
        {222, 139, {1, 1, 222, 139}},     // as large as the inside
        {221, 139, {1, 1, 221, 139}},     // a pixel less wide
        {222, 138, {1, 1, 222, 138}},     // a pixel less tall
        {223, 139, {1, 1, 222, 138}},     // a pixel too wide
        {222, 140, {2, 1, 220, 139}},     // a pixel too tall
        {223, 140, {1, 1, 221, 139}},     // both: the height fits
        {444, 278, {1, 1, 222, 139}},     // twice the inside: its shape exactly
        {444, 40, {1, 60, 222, 20}},      // wide: the width fits
        {100, 278, {87, 1, 50, 139}},     // tall: the height fits
        {4096, 4096, {42, 1, 139, 139}},  // square
        {0, 40, {1, 1, 0, 0}},            // no pixels
        {40, -1, {1, 1, 0, 0}},           // a decoder's nonsense
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const Rect place = imagePlace(inside, row.width, row.height);
        EXPECT_EQ(place, row.place) << describe(place);
        EXPECT_TRUE(inside.contains(place)) << describe(place);
    }
}

// At 144 dpi the pane's inside is 334 x 210 and an image takes its size
// scaled, as a browser draws it at 150 %: 160 x 59 takes 240 x 89; one whose
// scaled size exceeds the inside by a pixel is scaled down to fit.
TEST(WindowDefinition, ImagePlaceScalesTheImageWithTheScreen) {
    const Rect pane = scaled(controlDefinition(ControlId::browserPane).rect, 144);
    const Rect inside{1, 1, pane.width - 2, pane.height - 2};
    ASSERT_EQ(inside, (Rect{1, 1, 334, 210}));
    struct Row {
        int width;
        int height;
        int dpi;
        Rect place;
    };
    const Row rows[] = {
        {160, 59, 144, {48, 61, 240, 89}},       // the stand-in's captcha
        {160, 59, kBaseDpi, {88, 76, 160, 59}},  // at 100 %: its natural size
        {222, 140, 144, {1, 1, 333, 210}},       // 333 x 210: as tall as the inside
        {223, 100, 144, {1, 31, 334, 149}},      // 335 wide: a pixel too wide
        {160, 59, 192, {8, 47, 320, 118}},       // 200 %
        {160, 59, 0, {88, 76, 160, 59}},         // no scale known: as it is
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " at " +
                     std::to_string(row.dpi));
        const Rect place = imagePlace(inside, row.width, row.height, row.dpi);
        EXPECT_EQ(place, row.place) << describe(place);
        EXPECT_TRUE(inside.contains(place)) << describe(place);
    }
}

}  // namespace
}  // namespace tovrel
