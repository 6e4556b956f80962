// The Windows window in-process: each row of window/definition.h made into
// its control where the table puts it, with its caption, font and colours;
// the buttons and Enter reaching the handlers; and the boxes' text as the
// core reads and writes it, a character code page 936 lacks read as "?" (as
// the Qt window reads it, tests/shell/window_test.cpp). It needs a desktop:
// window_wine_e2e.py runs it under Wine on its display.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <string>

#include "base/wide_win32.h"
#include "links/screen.h"
#include "win32/main_window.h"
#include "win32/win32_screen.h"
#include "window/definition.h"

namespace tovrel {
namespace {

int gets = 0;
int enters = 0;

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::string hex(COLORREF colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(colour));
    return text;
}

COLORREF colourRef(const Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// One window for the whole program: its classes are registered once.
class Win32Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WindowActions actions;
        actions.get = [] { ++gets; };
        actions.enter = [] { ++enters; };
        window = new MainWindow(actions);
        port = new Win32ScreenPort(*window);
        created = window->create(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    }
    static void TearDownTestSuite() {
        delete port;
        delete window;
    }
    void SetUp() override {
        ASSERT_TRUE(created) << "no window";
        gets = enters = 0;
    }

    static MainWindow* window;
    static Win32ScreenPort* port;
    static bool created;
};

MainWindow* Win32Window::window = nullptr;
Win32ScreenPort* Win32Window::port = nullptr;
bool Win32Window::created = false;

TEST_F(Win32Window, TitleSizeAndPlace) {
    EXPECT_EQ(windowText(window->handle()), utf8ToWide(kWindowTitle));
    RECT outer{};
    GetWindowRect(window->handle(), &outer);
    const Point corner =
        startPosition({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    EXPECT_EQ((Rect{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}),
              (Rect{corner.x, corner.y, kOuterWidth, kOuterHeight}));
}

// Each control is of its kind's class, where its row puts it, visible and
// enabled, with the row's caption and font.
TEST_F(Win32Window, ControlsAreTheTablesRows) {
    // The rows in the GUI font share one, the system's asked for with the
    // GB2312 character set.
    HFONT guiFont = nullptr;
    for (const ControlDefinition& row : kControls) {
        SCOPED_TRACE(std::string(row.name));
        const HWND control = window->control(row.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control), window->handle());
        EXPECT_TRUE(IsWindowVisible(control));
        EXPECT_TRUE(IsWindowEnabled(control));

        RECT placed{};
        GetWindowRect(control, &placed);
        MapWindowPoints(nullptr, window->handle(), reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(
            (Rect{placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top}),
            row.rect);

        wchar_t className[64] = {};
        GetClassNameW(control, className, 64);
        const wchar_t* wanted = L"tovrelcaptchapane";
        if (row.kind == ControlKind::label) wanted = L"static";
        if (row.kind == ControlKind::lineBox || row.kind == ControlKind::multiLineBox)
            wanted = L"edit";
        if (row.kind == ControlKind::button) wanted = L"button";
        EXPECT_EQ(lower(className), wanted);
        if (row.kind == ControlKind::pane) continue;

        EXPECT_EQ(windowText(control), utf8ToWide(row.caption));
        const auto font =
            static_cast<HFONT>(reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
        ASSERT_NE(font, nullptr);
        LOGFONTW asked{};
        ASSERT_NE(GetObjectW(font, sizeof asked, &asked), 0);
        EXPECT_EQ(asked.lfCharSet, GB2312_CHARSET);
        if (row.font.face == FontFace::gui) {
            if (guiFont == nullptr) guiFont = font;
            EXPECT_EQ(font, guiFont);
            continue;
        }
        EXPECT_EQ(asked.lfWeight, row.font.weight);
        EXPECT_EQ(asked.lfHeight, -row.font.pixelHeight);
        EXPECT_EQ(std::wstring(asked.lfFaceName),
                  row.font.face == FontFace::heiti ? utf8ToWide(kHeitiFace) : L"");
    }
}

// The colours a label or a box is drawn in, as the window gives them to the
// control's painting.
TEST_F(Win32Window, ControlsTakeTheirRowsColours) {
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const ControlDefinition& row : kControls) {
        const bool edit = row.kind == ControlKind::lineBox || row.kind == ControlKind::multiLineBox;
        if (row.kind != ControlKind::label && !edit) continue;
        SCOPED_TRACE(std::string(row.name));
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        const LRESULT brush = SendMessageW(
            window->handle(), edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
            reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window->control(row.id)));
        EXPECT_NE(brush, 0);
        ASSERT_TRUE(row.textColour.has_value());
        EXPECT_EQ(hex(GetTextColor(dc)), hex(colourRef(*row.textColour)));
        const COLORREF background =
            row.backgroundColour ? colourRef(*row.backgroundColour) : GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(hex(GetBkColor(dc)), hex(background));
    }
    DeleteDC(dc);
}

// What the person types or pastes (UTF-16 in the box) reaches the core in
// code page 936: a character with no form there is "?", never a look-alike
// (U+00B5, micro, is not U+03BC, mu, A6 CC), and a character beyond U+FFFF
// is one "?". A valid code page 936 text written and read back is the same.
TEST_F(Win32Window, BoxesHoldCodePage936Texts) {
    std::string everyCode;
    for (int byte = 1; byte <= 0x80; ++byte) everyCode += static_cast<char>(byte);
    for (int lead = 0x81; lead <= 0xfe; ++lead)
        for (int trail = 0x40; trail <= 0xfe; ++trail)
            if (trail != 0x7f) everyCode += {static_cast<char>(lead), static_cast<char>(trail)};
    for (const Control box :
         {Control::pageAddressBox, Control::captchaBox, Control::downloadAddressBox}) {
        SCOPED_TRACE(static_cast<int>(box));
        const HWND edit = box == Control::pageAddressBox ? window->pageAddressBox()
                          : box == Control::captchaBox   ? window->captchaBox()
                                                         : window->downloadAddressBox();
        SetWindowTextW(edit, L"a\u00b5b\U0001F600c\u03bc");
        EXPECT_EQ(getControlText(box), "a?b?c\xa6\xcc");
        setControlText(box, "\xd6\xd0\x80");  // 中€
        EXPECT_EQ(windowText(edit), L"\u4e2d\u20ac");
        setControlText(box, everyCode);
        EXPECT_TRUE(getControlText(box) == everyCode);
        setControlText(box, "");
    }
}

TEST_F(Win32Window, ButtonsAndEnterReachTheHandlers) {
    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    SendMessageW(window->control(ControlId::getButton), BM_CLICK, 0, 0);
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(getControlText(Control::pageAddressBox), "http://share.example/f/1");
    SendMessageW(window->control(ControlId::clearButton), BM_CLICK, 0, 0);
    EXPECT_EQ(getControlText(Control::pageAddressBox), "");
    EXPECT_EQ(gets, 1);

    setControlText(Control::captchaBox, "1234");
    SendMessageW(window->captchaBox(), WM_KEYUP, 'X', 0xC0000001);
    EXPECT_EQ(enters, 0);
    SendMessageW(window->captchaBox(), WM_KEYUP, VK_RETURN, 0xC0000001);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(getControlText(Control::captchaBox), "");
}

}  // namespace
}  // namespace tovrel

// A console program whose arguments arrive as UTF-16, as the window's
// libraries are linked for.
int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
