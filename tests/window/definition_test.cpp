// The window's one description (window/definition.h), which both windows
// build: the texts as the window shows them, the controls' places in the
// client area, the start position and the captcha pane's fit.
#include "window/definition.h"

#include <gtest/gtest.h>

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
// truncated (towards zero on a screen smaller than the window).
TEST(WindowDefinition, StartPositionCentresTruncating) {
    struct Row {
        Rect screen;
        Point corner;
    };
    const Row rows[] = {
        {{0, 0, 1024, 768}, {298, 227}},
        {{0, 0, 1023, 767}, {297, 226}},  // 595 / 2 and 453 / 2
        {{0, 0, 1025, 769}, {298, 227}},
        {{1920, -200, 1280, 1024}, {1920 + 426, -200 + 355}},
        {{0, 0, kOuterWidth, kOuterHeight}, {0, 0}},
        {{0, 0, kOuterWidth - 1, kOuterHeight - 1}, {0, 0}},
        {{0, 0, kOuterWidth - 2, kOuterHeight - 3}, {-1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.screen));
        EXPECT_EQ(startPosition(row.screen), row.corner);
    }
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

}  // namespace
}  // namespace tovrel
