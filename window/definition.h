// The one description of the program's window, mainWindow, that both front
// ends build, shell/ with Qt and win32/ with the Windows API: its title and
// sizes, where it starts, its twelve controls (kControls, one row each, in the
// order they are made), the order Tab goes in, the layout at another scale
// and how the captcha pane fits an image. Texts are UTF-8. Nothing here knows
// a toolkit: each front end makes a row's control with its own calls.
// tests/support/window_table.py reads the title, the client size, the
// rectangles and Tab's order from this file for the end-to-end tests.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tovrel {

// The window's caption.
inline constexpr std::string_view kWindowTitle = "Tovrel  Beta v1.0";

// The layout below is drawn for a screen of kBaseDpi dots per inch (100 %);
// at another scale every length is scaled (see scaled).
inline constexpr int kBaseDpi = 96;

// The client area, at kBaseDpi. The window's outer size follows from it and
// the frame the system draws around it.
inline constexpr int kClientWidth = 422;
inline constexpr int kClientHeight = 286;
// The outer size with a 3-pixel fixed frame on every side and a 22-pixel
// caption, at kBaseDpi: where the window is centred when the toolkit cannot
// tell its frame before the window shows (the Qt window).
inline constexpr int kOuterWidth = 428;
inline constexpr int kOuterHeight = 314;

// The fatal report's message box: its caption, "错误".
inline constexpr std::string_view kFatalReportTitle = "错误";

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A rectangle in the client area (or in a control): right() and bottom() lie
// one past its last column and row.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
    constexpr bool overlaps(const Rect& other) const {
        return left < other.right() && other.left < right() && top < other.bottom() &&
               other.top < bottom();
    }
    constexpr bool contains(const Rect& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Colour {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

// The border drawn around the boxes and the pane: plain, one pixel.
inline constexpr Colour kBorderColour{0, 0, 0};

enum class ControlKind {
    label,         // static text; takes no focus
    lineBox,       // a one-line edit box
    multiLineBox,  // a multi-line edit box with a vertical scroll bar
    button,        // a push button, never the default one
    pane,          // the browser pane: the captcha image on a white page
};

enum class FontFace {
    gui,    // the toolkit's own GUI font as it comes (its weight and height)
    plain,  // the toolkit's default face, at the row's weight and height
    heiti,  // kHeitiFace, or a face with Chinese glyphs where it is missing
};

// "黑体", a Windows face.
inline constexpr std::string_view kHeitiFace = "黑体";

// weight on the toolkits' common scale (400 normal, 700 bold) and the
// character height in pixels; 0 and 0 for the GUI font.
struct Font {
    FontFace face = FontFace::gui;
    int weight = 0;
    int pixelHeight = 0;
    friend constexpr bool operator==(const Font&, const Font&) = default;
};

enum class Alignment {
    left,       // one line, at the left, centred from top to bottom
    centre,     // centred across (and, for one line, from top to bottom)
    topCentre,  // lines wrapped at the width, each centred, from the top
};

// The controls, in the order kControls lists them.
enum class ControlId {
    pageAddressLabel,
    pageAddressBox,
    clearButton,
    getButton,
    downloadAddressLabel,
    creditsLabel,
    browserPane,
    downloadAddressBox,
    copyButton,
    captchaLabel,
    captchaBox,
    instructionLabel,
};
inline constexpr std::size_t kControlCount = 12;

struct ControlDefinition {
    ControlId id;
    std::string_view name;  // the control's name (Qt's object name, the tests')
    ControlKind kind;
    Rect rect;  // in the client area
    std::string_view caption;
    Font font;
    std::optional<Colour> textColour;        // none: the toolkit's own
    std::optional<Colour> backgroundColour;  // none: the window's (the button face)
    Alignment alignment;
    // Lies above the controls it overlaps, and takes the clicks there.
    bool raised;
};

namespace colours {
inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kBoxGrey{236, 236, 236};
inline constexpr Colour kAddressBlue{0, 136, 255};
inline constexpr Colour kCreditsRed{255, 0, 0};
inline constexpr Colour kInstructionBlue{0, 96, 192};
}  // namespace colours

// By rows from the top; a control made later lies above one made earlier,
// a raised one above all that it overlaps.
// clang-format off
inline constexpr std::array<ControlDefinition, kControlCount> kControls{{
    {ControlId::pageAddressLabel, "pageAddressLabel", ControlKind::label, {8, 13, 80, 23}, "页面地址：", {FontFace::plain, 700, 16}, colours::kBlack, {}, Alignment::left, false},
    {ControlId::pageAddressBox, "pageAddressBox", ControlKind::lineBox, {89, 6, 229, 36}, "", {FontFace::heiti, 700, 14}, colours::kBoxGrey, colours::kBlack, Alignment::centre, false},
    {ControlId::clearButton, "clearButton", ControlKind::button, {272, 7, 45, 24}, "清 空", {}, {}, {}, Alignment::centre, true},
    {ControlId::getButton, "getButton", ControlKind::button, {328, 6, 80, 41}, "获 取", {}, {}, {}, Alignment::centre, false},
    {ControlId::downloadAddressLabel, "downloadAddressLabel", ControlKind::label, {239, 55, 80, 24}, "下载地址：", {FontFace::plain, 700, 16}, colours::kAddressBlue, {}, Alignment::left, false},
    {ControlId::creditsLabel, "creditsLabel", ControlKind::label, {10, 56, 216, 24}, "Tovrel 项目组出品 · 自由软件", {FontFace::plain, 700, 12}, colours::kCreditsRed, {}, Alignment::left, false},
    {ControlId::browserPane, "browserPane", ControlKind::pane, {5, 86, 224, 141}, "", {}, {}, colours::kWhite, Alignment::centre, false},
    {ControlId::downloadAddressBox, "downloadAddressBox", ControlKind::multiLineBox, {236, 86, 180, 141}, "", {FontFace::heiti, 400, 14}, colours::kAddressBlue, colours::kWhite, Alignment::centre, false},
    {ControlId::copyButton, "copyButton", ControlKind::button, {344, 87, 54, 24}, "复 制", {}, {}, {}, Alignment::centre, true},
    {ControlId::captchaLabel, "captchaLabel", ControlKind::label, {7, 243, 55, 24}, "验证码", {FontFace::plain, 700, 16}, colours::kBlack, {}, Alignment::left, false},
    {ControlId::captchaBox, "captchaBox", ControlKind::lineBox, {70, 236, 152, 37}, "", {FontFace::heiti, 700, 24}, colours::kBoxGrey, colours::kBlack, Alignment::centre, false},
    {ControlId::instructionLabel, "instructionLabel", ControlKind::label, {232, 240, 176, 40}, "先输入页面地址，点击获取，然后输入验证码按回车。", {}, colours::kInstructionBlue, {}, Alignment::topCentre, false},
}};
// clang-format on

// Where Tab moves the keyboard focus, in this order, Shift+Tab backwards;
// after the last comes the first again. Labels and the pane take no part (the
// pane takes the focus when clicked). A box that Tab brings the focus to has
// its whole text selected.
inline constexpr std::array<ControlId, 6> kTabOrder{
    ControlId::pageAddressBox,     ControlId::clearButton, ControlId::getButton,
    ControlId::downloadAddressBox, ControlId::copyButton,  ControlId::captchaBox,
};

// The control Tab (or Shift+Tab, backwards) moves the focus to from the
// control that has it; from one outside kTabOrder, or from none, the first
// (the last, backwards).
constexpr ControlId nextInTabOrder(std::optional<ControlId> focused, bool backwards) {
    const std::size_t count = kTabOrder.size();
    for (std::size_t i = 0; i < count; ++i)
        if (focused == kTabOrder[i])
            return kTabOrder[backwards ? (i + count - 1) % count : (i + 1) % count];
    return backwards ? kTabOrder[count - 1] : kTabOrder[0];
}

// A length of the kBaseDpi layout on a screen of dpi dots per inch, rounded
// to the nearest pixel (a half away from zero): 59 at 144 dpi is 89.
constexpr int scaled(int length, int dpi) {
    const long long product = static_cast<long long>(length) * dpi;
    const long long half = kBaseDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / kBaseDpi
                                         : -((-product + half) / kBaseDpi));
}

// A rectangle of the kBaseDpi layout at dpi: its four edges scaled, so that
// rectangles that meet or overlap at kBaseDpi meet or overlap alike.
constexpr Rect scaled(const Rect& rect, int dpi) {
    const int left = scaled(rect.left, dpi);
    const int top = scaled(rect.top, dpi);
    return {left, top, scaled(rect.right(), dpi) - left, scaled(rect.bottom(), dpi) - top};
}

// The row of a control.
constexpr const ControlDefinition& controlDefinition(ControlId id) {
    return kControls[static_cast<std::size_t>(id)];
}

// Each row stands at its id's place, so that controlDefinition finds it.
static_assert(
    [] {
        for (std::size_t i = 0; i < kControls.size(); ++i)
            if (static_cast<std::size_t>(kControls[i].id) != i) return false;
        return true;
    }(),
    "kControls lists the controls in ControlId's order");

// The window's outer top-left corner on a screen (its full area, not the work
// area): centred for the window's outer size, each quotient truncated.
constexpr Point startPosition(const Rect& screen, Size outer = {kOuterWidth, kOuterHeight}) {
    return {screen.left + (screen.width - outer.width) / 2,
            screen.top + (screen.height - outer.height) / 2};
}

// Where the captcha pane draws an image of this size inside its border
// (inside): at its natural size, centred (each offset truncated), or, when it
// is wider or taller than inside, scaled down until it fits, its shape kept
// (the scaled side truncated). An image with no pixels takes no place. On a
// screen of dpi dots per inch the natural size is the image's scaled, as a
// browser shows an image at that scale: 160 x 59 pixels take 240 x 89 at 144
// dpi.
Rect imagePlace(const Rect& inside, int imageWidth, int imageHeight, int dpi = kBaseDpi);

}  // namespace tovrel
