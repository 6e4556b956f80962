// The Windows window in-process: each row of window/definition.h made into
// its control where the table puts it at the screen's scale, with its
// caption, font and colours; the client area and the frame around it; the
// buttons and Enter reaching the handlers; the keyboard through the message
// loop (Tab's order, Ctrl+A, Space, Enter, no default button; a progress
// window's buttons; the focus kept across activations); the layout rebuilt
// for another scale; files and links dropped onto the pane (as WM_DROPFILES,
// and through OLE to its drop target); the download box showing each line
// from its start; and the boxes' text as the core reads and writes it, a
// character code page 936 lacks read as "?" (as the Qt window reads it,
// tests/shell/window_test.cpp). It needs a desktop: window_wine_e2e.py runs
// it under Wine on its display.
// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/wide_win32.h"
#include "links/screen.h"
#include "win32/download_window.h"
#include "win32/main_window.h"
#include "win32/scale.h"

#include <shellapi.h>
#include <shlobj.h>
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

Rect rectOf(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// A control's rectangle in its parent's client area.
Rect placeOf(HWND control) {
    RECT placed{};
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&placed), 2);
    return rectOf(placed);
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW asked{};
    const auto font =
        static_cast<HFONT>(reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    if (font != nullptr) GetObjectW(font, sizeof asked, &asked);
    return asked;
}

// The height the system's GUI font takes at dpi: the stock font's, made for
// the system's scale, scaled.
LONG guiFontHeight(int dpi) {
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    const HDC screen = GetDC(nullptr);
    const int system = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(stock.lfHeight, dpi, system);
}

// The window's style and the outer size its frame gives a client area at dpi.
SIZE outerAt(HWND window, int dpi) {
    RECT rect{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                             static_cast<UINT>(dpi));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// A 24-bit BMP of width x height pixels, each of the colour colourAt gives.
std::string bmp(int width, int height, const std::function<COLORREF(int, int)>& colourAt) {
    const int stride = (width * 3 + 3) / 4 * 4;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4d42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    // Rows from the bottom up.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = colourAt(x, y);
            row[3 * x] = static_cast<char>(GetBValue(colour));
            row[3 * x + 1] = static_cast<char>(GetGValue(colour));
            row[3 * x + 2] = static_cast<char>(GetRValue(colour));
        }
        bytes += row;
    }
    return bytes;
}

// A 24-bit BMP in one colour.
std::string bmp(int width, int height, COLORREF colour) {
    return bmp(width, height, [colour](int, int) { return colour; });
}

// The colours of a row of pixels of a window as it shows them.
std::vector<COLORREF> shownRow(HWND window, int left, int y, int width) {
    const HDC shown = GetDC(window);
    const HDC copy = CreateCompatibleDC(shown);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP row = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ before = SelectObject(copy, row);
    BitBlt(copy, 0, 0, width, 1, shown, left, y, SRCCOPY);
    GdiFlush();
    std::vector<COLORREF> colours;
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int x = 0; x < width; ++x)
        colours.push_back(RGB(pixels[4 * x + 2], pixels[4 * x + 1], pixels[4 * x]));
    SelectObject(copy, before);
    DeleteObject(row);
    DeleteDC(copy);
    ReleaseDC(window, shown);
    return colours;
}

// A file of the test's own in the temporary folder, with these bytes.
std::wstring writeFile(const std::wstring& name, const std::string& bytes) {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"tovrel-test-" + name;
    std::ofstream(path.c_str(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The files of a drop as the shell hands them over (CF_HDROP): a DROPFILES
// block of wide paths, each ending in a zero, and a zero after the last.
HGLOBAL dropFilesBlock(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths) names += path + L'\0';
    names += L'\0';
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

// What the shell sends when files are dropped without OLE: WM_DROPFILES with
// their block, which the receiver frees (DragFinish).
void dropFiles(HWND pane, const std::vector<std::wstring>& paths) {
    SendMessageW(pane, WM_DROPFILES, reinterpret_cast<WPARAM>(dropFilesBlock(paths)), 0);
}

// One window for the whole program, its suites included: its classes are
// registered once, and it lasts until the process ends.
class Win32Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (window != nullptr) return;
        WindowActions actions;
        actions.get = [] { ++gets; };
        actions.enter = [] { ++enters; };
        window = new MainWindow(actions);
        port = new Win32ScreenPort(*window);
        created = window->create(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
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

// The client area is the layout's at the screen's scale, the outer size what
// the frame gives it, and the window centred with that outer size on the
// primary screen: fixed in size, a caption and a close box, no minimize or
// maximize box.
TEST_F(Win32Window, TitleSizeAndPlace) {
    EXPECT_EQ(windowText(window->handle()), utf8ToWide(kWindowTitle));
    const int dpi = window->dpi();
    EXPECT_EQ(dpi, static_cast<int>(GetDpiForWindow(window->handle())));
    RECT client{};
    GetClientRect(window->handle(), &client);
    EXPECT_EQ(rectOf(client), (Rect{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)}));
    RECT outer{};
    GetWindowRect(window->handle(), &outer);
    const SIZE size = outerAt(window->handle(), dpi);
    const Point corner = startPosition(
        {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, {size.cx, size.cy});
    EXPECT_EQ(rectOf(outer), (Rect{corner.x, corner.y, size.cx, size.cy}));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window->handle(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0U);
}

// Each control is of its kind's class, where its row puts it at the
// window's scale, visible and enabled, with the row's caption and its font
// at that scale.
TEST_F(Win32Window, ControlsAreTheTablesRows) {
    const int dpi = window->dpi();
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
        EXPECT_EQ(placeOf(control), scaled(row.rect, dpi));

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
        const LOGFONTW asked = fontOf(control);
        EXPECT_EQ(asked.lfCharSet, GB2312_CHARSET);
        if (row.font.face == FontFace::gui) {
            if (guiFont == nullptr) guiFont = font;
            EXPECT_EQ(font, guiFont);
            EXPECT_EQ(asked.lfHeight, guiFontHeight(dpi));
            continue;
        }
        EXPECT_EQ(asked.lfWeight, row.font.weight);
        EXPECT_EQ(asked.lfHeight, -scaled(row.font.pixelHeight, dpi));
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

// Runs the thread's messages until done() or the deadline; done()'s last word.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(10);
    }
}

bool visible(HWND control) {
    return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A loopback server that takes connections and never answers, so that a
// download of it runs until it is cancelled; or, closed, a port where no one
// listens.
class SilentServer {
  public:
    SilentServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&at), size) == 0 && listen(socket_, 8) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~SilentServer() {
        close();
        WSACleanup();
    }
    void close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    std::string address(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/files/" + file;
    }
    int port() const { return port_; }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

// A folder of the test's own under the temporary folder (UTF-8).
std::string scratchFolder(const char* name) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = std::wstring(temp) + L"tovrel-" + utf8ToWide(name);
    CreateDirectoryW(folder.c_str(), nullptr);
    return wideToUtf8(folder);
}

class Win32Downloads : public Win32Window {
  protected:
    void SetUp() override {
        Win32Window::SetUp();
        ASSERT_NE(server.port(), 0) << "no loopback server";
        savedChooser = folderChooser();
        savedShower = fileShower();
        savedAsker = closeAsker();
    }
    void TearDown() override {
        for (DownloadWindow* progress : downloadWindows())
            SendMessageW(progress->handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(downloadWindows().empty());
        folderChooser() = savedChooser;
        fileShower() = savedShower;
        closeAsker() = savedAsker;
        setControlText(Control::downloadAddressBox, "");
    }
    // A download of a file the server never sends into the scratch folder.
    DownloadWindow* startSilent(const std::string& file) {
        setControlText(Control::downloadAddressBox, server.address(file));
        return startDownload(*window, scratchFolder("downloads"));
    }

    SilentServer server;
    FolderChooser savedChooser;
    FileShower savedShower;
    CloseAsker savedAsker;
};

// The download-address box's menu: the edit control's entries, then 下载 and
// 下载到…, each greyed or not as the box's text and selection say.
TEST_F(Win32Downloads, TheBoxsMenu) {
    const std::vector<std::string> captions = {"撤销", "",     "剪切", "复制", "粘贴",   "删除",
                                               "",     "全选", "",     "下载", "下载到…"};
    struct Row {
        const char* text;
        int selectFrom, selectTo;
        // 剪切/复制/删除, 全选, 下载 and 下载到…
        bool cutCopyDelete, selectAll, download;
    };
    const std::vector<Row> rows = {
        {"", 0, 0, false, false, false},
        {"http://share.example/f", 0, 0, false, true, true},
        {"http://share.example/f", 2, 5, true, true, true},
        {"http://share.example/f", 0, -1, true, false, true},
        {"x", 0, 0, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.selectFrom) + ".." +
                     std::to_string(row.selectTo));
        setControlText(Control::downloadAddressBox, row.text);
        SendMessageW(window->downloadAddressBox(), EM_SETSEL, row.selectFrom, row.selectTo);
        const HMENU menu = downloadAddressMenu(*window);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(captions.size()));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t caption[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), caption, 64, MF_BYPOSITION);
            EXPECT_EQ(std::wstring(caption), utf8ToWide(captions[static_cast<std::size_t>(i)]));
        }
        const auto enabled = [menu](UINT id) {
            return (GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
        };
        for (const UINT id : {kCutCommand, kCopyCommand, kDeleteCommand})
            EXPECT_EQ(enabled(id), row.cutCopyDelete) << id;
        EXPECT_EQ(enabled(kSelectAllCommand), row.selectAll);
        EXPECT_EQ(enabled(kDownloadCommand), row.download);
        EXPECT_EQ(enabled(kDownloadToCommand), row.download);
        DestroyMenu(menu);
    }

    // The edit entries do what the control does.
    setControlText(Control::downloadAddressBox, "abcdef");
    runDownloadAddressCommand(*window, kSelectAllCommand);
    DWORD from = 9;
    DWORD to = 9;
    SendMessageW(window->downloadAddressBox(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0U);
    EXPECT_EQ(to, 6U);
    SendMessageW(window->downloadAddressBox(), EM_SETSEL, 1, 3);
    runDownloadAddressCommand(*window, kDeleteCommand);
    EXPECT_EQ(getControlText(Control::downloadAddressBox), "adef");
    runDownloadAddressCommand(*window, kUndoCommand);
    EXPECT_EQ(getControlText(Control::downloadAddressBox), "abcdef");

    // 下载 starts a download of what the box shows, with its window.
    setControlText(Control::downloadAddressBox, server.address("menu.bin"));
    runDownloadAddressCommand(*window, kDownloadCommand);
    ASSERT_EQ(downloadWindows().size(), 1U);
    EXPECT_EQ(downloadWindows()[0]->job().snapshot().folder, downloadsFolder());
}

// 下载到… asks for a folder, starting at the Downloads folder (there, made
// when missing), and saves there; no folder chosen, no download.
TEST_F(Win32Downloads, DownloadToAsksForAFolder) {
    const std::string downloads = downloadsFolder();
    ASSERT_FALSE(downloads.empty());
    const DWORD attributes = GetFileAttributesW(utf8ToWide(downloads).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << downloads;
    const std::string chosen = scratchFolder("chosen");
    for (const std::string& answer : {std::string(), chosen}) {
        SCOPED_TRACE(answer);
        std::string askedAt;
        int asked = 0;
        folderChooser() = [&](HWND owner, const std::string& start) {
            ++asked;
            askedAt = start;
            EXPECT_EQ(owner, window->handle());
            return answer;
        };
        setControlText(Control::downloadAddressBox, server.address("to.bin"));
        DownloadWindow* progress = startDownloadTo(*window);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(askedAt, downloads);
        if (answer.empty()) {
            EXPECT_EQ(progress, nullptr);
            EXPECT_TRUE(downloadWindows().empty());
        } else {
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(progress->job().snapshot().folder, chosen);
        }
    }
    // An empty box asks nothing.
    int asked = 0;
    folderChooser() = [&](HWND, const std::string&) { return ++asked, chosen; };
    setControlText(Control::downloadAddressBox, "");
    EXPECT_EQ(startDownloadTo(*window), nullptr);
    EXPECT_EQ(asked, 0);
}

// Ctrl+S in any of the main window's controls starts a download of the box's
// address; S alone, Ctrl+Shift+S or a key of another window does not; with
// the box empty it starts nothing.
TEST_F(Win32Downloads, CtrlSStartsADownload) {
    std::array<BYTE, 256> keys{};
    GetKeyboardState(keys.data());
    const auto press = [&](HWND to, bool control, bool shift) {
        std::array<BYTE, 256> now = keys;
        now[VK_CONTROL] = control ? 0x80 : 0;
        now[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(now.data());
        const MSG message{to, WM_KEYDOWN, 'S', 0x001F0001, 0, {}};
        const bool used = startDownloadOnKey(*window, message);
        SetKeyboardState(keys.data());
        return used;
    };
    setControlText(Control::downloadAddressBox, server.address("key.bin"));
    struct Row {
        HWND to;
        bool control, shift, starts;
    };
    const std::vector<Row> rows = {
        {window->pageAddressBox(), false, false, false},
        {window->pageAddressBox(), true, true, false},
        {nullptr, true, false, false},
        {window->pageAddressBox(), true, false, true},
        {window->captchaBox(), true, false, true},
        {window->handle(), true, false, true},
    };
    std::size_t count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(&row - rows.data()));
        EXPECT_EQ(press(row.to, row.control, row.shift), row.starts);
        count += row.starts ? 1 : 0;
        EXPECT_EQ(downloadWindows().size(), count);
    }
    // A progress window's keys are its own, and never held while a request
    // of the main window waits.
    const HWND progress = downloadWindows()[0]->cancelButton();
    EXPECT_FALSE(press(progress, true, false));
    EXPECT_TRUE(isDownloadWindowMessage(MSG{progress, WM_LBUTTONDOWN, 0, 0, 0, {}}));
    EXPECT_FALSE(
        isDownloadWindowMessage(MSG{window->pageAddressBox(), WM_LBUTTONDOWN, 0, 0, 0, {}}));

    setControlText(Control::downloadAddressBox, "");
    EXPECT_TRUE(press(window->pageAddressBox(), true, false));
    EXPECT_EQ(downloadWindows().size(), count);
}

// The progress window's texts, bar and buttons in each state.
TEST_F(Win32Downloads, ProgressWindowStates) {
    DownloadWindow* progress = startSilent("states.bin");
    ASSERT_NE(progress, nullptr);
    // Modeless, owned by the main window, shown; "下载" until the file is named.
    EXPECT_EQ(GetWindow(progress->handle(), GW_OWNER), window->handle());
    EXPECT_TRUE(IsWindowVisible(progress->handle()));
    EXPECT_TRUE(IsWindowEnabled(window->handle()));
    EXPECT_EQ(windowText(progress->handle()), L"下载");
    EXPECT_TRUE(progress->running());

    const auto snapshot = [](DownloadState state, std::int64_t total) {
        DownloadSnapshot made;
        made.state = state;
        made.name = "states.bin";
        made.folder = "C:\\dl";
        made.bytes = 1024 * 1024;
        made.total = total;
        made.bytesPerSecond = 512 * 1024;
        made.secondsLeft = total < 0 ? -1 : 6;
        if (state == DownloadState::done) made.path = "C:\\dl\\states.bin";
        if (state == DownloadState::failed)
            made.failure = "下载失败：服务器回答 HTTP/1.1 404 Not Found";
        return made;
    };
    struct Row {
        DownloadSnapshot shown;
        const wchar_t* bytes;
        const wchar_t* status;
        int position;  // -1: busy
        bool cancel, openFolder, close;
    };
    const std::vector<Row> rows = {
        {snapshot(DownloadState::running, 4 * 1024 * 1024), L"已下载 1.0 MB / 4.0 MB", L"", 250,
         true, false, false},
        {snapshot(DownloadState::running, -1), L"已下载 1.0 MB", L"", -1, true, false, false},
        {snapshot(DownloadState::done, 1024 * 1024), L"已下载 1.0 MB / 1.0 MB",
         L"已保存到 C:\\dl\\states.bin", 1000, false, true, true},
        {snapshot(DownloadState::failed, 4 * 1024 * 1024), L"已下载 1.0 MB / 4.0 MB",
         L"下载失败：服务器回答 HTTP/1.1 404 Not Found", 250, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(&row - rows.data()));
        progress->show(row.shown);
        const bool running = row.shown.state == DownloadState::running;
        EXPECT_EQ(windowText(progress->handle()), L"states.bin");
        EXPECT_EQ(windowText(progress->bytesLabel()), row.bytes);
        EXPECT_EQ(visible(progress->speedLabel()), running);
        EXPECT_EQ(visible(progress->timeLeftLabel()), running);
        if (running) {
            EXPECT_EQ(windowText(progress->speedLabel()), L"速度 512.0 KB/s");
            EXPECT_EQ(windowText(progress->timeLeftLabel()),
                      row.shown.total < 0 ? L"剩余时间 —" : L"剩余时间 0:06");
        }
        EXPECT_EQ(visible(progress->statusLabel()), !running);
        EXPECT_EQ(windowText(progress->statusLabel()), row.status);
        const bool marquee = (GetWindowLongPtrW(progress->bar(), GWL_STYLE) & PBS_MARQUEE) != 0;
        EXPECT_EQ(marquee, row.position < 0);
        if (row.position >= 0) {
            EXPECT_EQ(SendMessageW(progress->bar(), PBM_GETPOS, 0, 0), row.position);
        }
        EXPECT_EQ(visible(progress->cancelButton()), row.cancel);
        EXPECT_EQ(visible(progress->openFolderButton()), row.openFolder);
        EXPECT_EQ(visible(progress->closeButton()), row.close);
    }

    // Done: 打开文件夹 shows the saved file in Explorer; 关闭 closes it.
    std::vector<std::string> shown;
    fileShower() = [&](const std::string& file) { shown.push_back(file); };
    progress->show(snapshot(DownloadState::done, 1024 * 1024));
    SendMessageW(progress->openFolderButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(shown, std::vector<std::string>{"C:\\dl\\states.bin"});
    SendMessageW(progress->closeButton(), BM_CLICK, 0, 0);
    EXPECT_TRUE(pumpUntil([] { return downloadWindows().empty(); }, std::chrono::seconds(5)));
}

// Moved to a screen of another scale, a progress window lays itself out and
// makes its font again for that scale: its client area, bar and button the
// 96-dpi layout scaled, its font's height the system font's at that scale.
TEST_F(Win32Downloads, ProgressWindowFollowsTheScale) {
    DownloadWindow* progress = startSilent("scaled.bin");
    ASSERT_NE(progress, nullptr);
    const int start = windowDpi(progress->handle());
    const auto clientOf = [](HWND shown) {
        RECT client{};
        GetClientRect(shown, &client);
        return SIZE{client.right, client.bottom};
    };
    const SIZE first = clientOf(progress->handle());
    const Rect firstBar = placeOf(progress->bar());
    for (const int dpi : {144, 120, 192, start}) {
        SCOPED_TRACE(dpi);
        RECT suggested{40, 50, 40, 50};
        SendMessageW(progress->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        const SIZE client = clientOf(progress->handle());
        EXPECT_EQ(client.cx, scaled(first.cx * kBaseDpi / start, dpi));
        EXPECT_EQ(client.cy, scaled(first.cy * kBaseDpi / start, dpi));
        const Rect bar = placeOf(progress->bar());
        EXPECT_EQ(bar.width, scaled(firstBar.width * kBaseDpi / start, dpi));
        EXPECT_EQ(bar.left, scaled(firstBar.left * kBaseDpi / start, dpi));
        const Rect cancel = placeOf(progress->cancelButton());
        EXPECT_EQ(cancel.right(), client.cx - scaled(12, dpi));
        EXPECT_EQ(fontOf(progress->bytesLabel()).lfHeight, guiFontHeight(dpi));
        RECT outer{};
        GetWindowRect(progress->handle(), &outer);
        EXPECT_EQ(outer.left, 40);
        EXPECT_EQ(outer.top, 50);
    }
}

// Cancel, and closing the window, stop the transfer; a failure is one line
// in the window, which stays.
TEST_F(Win32Downloads, CancelCloseAndFailure) {
    for (const bool close : {false, true}) {
        DownloadWindow* progress = startSilent("cancelled.bin");
        ASSERT_NE(progress, nullptr);
        DownloadJob* job = &progress->job();
        EXPECT_TRUE(job->running());
        if (close)
            PostMessageW(progress->handle(), WM_CLOSE, 0, 0);
        else
            SendMessageW(progress->cancelButton(), BM_CLICK, 0, 0);
        EXPECT_TRUE(pumpUntil([] { return downloadWindows().empty(); }, std::chrono::seconds(5)));
    }

    server.close();  // no one listens there now
    DownloadWindow* progress = startSilent("refused.bin");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(pumpUntil([progress] { return !progress->running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(pumpUntil([progress] { return visible(progress->closeButton()); },
                          std::chrono::seconds(2)));
    const std::wstring status = windowText(progress->statusLabel());
    EXPECT_EQ(status.rfind(L"下载失败：", 0), 0U) << wideToUtf8(status);
    EXPECT_EQ(status.find(L'\n'), std::wstring::npos);
    EXPECT_FALSE(visible(progress->cancelButton()));
    EXPECT_FALSE(visible(progress->openFolderButton()));
    EXPECT_EQ(downloadWindows().size(), 1U);
}

// Closing the main window while downloads run asks first: No keeps the
// window and its downloads; Yes cancels them. Without downloads it asks
// nothing.
TEST_F(Win32Downloads, CloseAsksWhileDownloadsRun) {
    std::vector<std::string> questions;
    bool answer = false;
    closeAsker() = [&](HWND owner, const std::string& question) {
        EXPECT_EQ(owner, window->handle());
        questions.push_back(question);
        return answer;
    };
    EXPECT_TRUE(mayCloseWithDownloads(*window));
    EXPECT_TRUE(questions.empty());

    ASSERT_NE(startSilent("first.bin"), nullptr);
    ASSERT_NE(startSilent("second.bin"), nullptr);
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(questions, std::vector<std::string>{"2 个下载仍在进行。退出并取消它们？"});
    EXPECT_NE(window->handle(), nullptr);
    EXPECT_EQ(runningDownloads(), 2);

    answer = true;
    EXPECT_TRUE(mayCloseWithDownloads(*window));
    EXPECT_EQ(questions.size(), 2U);
    EXPECT_TRUE(downloadWindows().empty());
    EXPECT_EQ(runningDownloads(), 0);
}

// A key pressed and released on the control that has the focus, through the
// message loop as a person's key arrives (processEvents runs it as the main
// loop does), with Shift and Ctrl held as asked.
void press(Win32ScreenPort& port, WPARAM key, bool shift = false, bool ctrl = false) {
    std::array<BYTE, 256> before{};
    GetKeyboardState(before.data());
    std::array<BYTE, 256> held = before;
    held[VK_SHIFT] = held[VK_LSHIFT] = shift ? 0x80 : 0;
    held[VK_CONTROL] = held[VK_LCONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(held.data());
    const HWND focused = GetFocus();
    PostMessageW(focused, WM_KEYDOWN, key, 1);
    PostMessageW(focused, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    port.processEvents();
    SetKeyboardState(before.data());
}

// Activates a window as a click on its frame does (the desktop's focus too,
// which would otherwise give another window back its turn), asked again
// until the desktop has settled on it: whether focused (unless null) has the
// keyboard then.
bool activate(HWND window, HWND focused = nullptr) {
    return pumpUntil(
        [window, focused] {
            if (GetActiveWindow() == window && (focused == nullptr || GetFocus() == focused))
                return true;
            if (GetActiveWindow() != window) SetForegroundWindow(window);
            return false;
        },
        std::chrono::seconds(5));
}

std::pair<DWORD, DWORD> selection(HWND box) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// Tab and Shift+Tab go through the boxes and buttons in the window's order
// and wrap around, past the labels and the pane; a box Tab reaches has its
// whole text selected; the download-address box passes Tab on instead of
// typing it.
TEST_F(Win32Window, TabFollowsTheWindowsOrder) {
    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    setControlText(Control::downloadAddressBox, "http://dl.example/f");
    setControlText(Control::captchaBox, "12");
    SetFocus(window->pageAddressBox());
    const std::size_t count = kTabOrder.size();
    for (std::size_t step = 1; step <= count; ++step) {
        const ControlId next = kTabOrder[step % count];
        SCOPED_TRACE(std::string(controlDefinition(next).name));
        press(*port, VK_TAB);
        EXPECT_EQ(GetFocus(), window->control(next));
        const ControlKind kind = controlDefinition(next).kind;
        if (kind == ControlKind::lineBox || kind == ControlKind::multiLineBox) {
            const auto length = static_cast<DWORD>(GetWindowTextLengthW(GetFocus()));
            EXPECT_EQ(selection(GetFocus()), std::make_pair(DWORD{0}, length));
        }
    }
    for (std::size_t step = count; step-- > 0;) {
        press(*port, VK_TAB, true);
        EXPECT_EQ(GetFocus(), window->control(kTabOrder[step]))
            << controlDefinition(kTabOrder[step]).name;
    }
    // From the pane, which takes the focus when clicked, Tab goes on to the
    // first control.
    SendMessageW(window->control(ControlId::browserPane), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    SendMessageW(window->control(ControlId::browserPane), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetFocus(), window->control(ControlId::browserPane));
    press(*port, VK_TAB);
    EXPECT_EQ(GetFocus(), window->pageAddressBox());
    EXPECT_EQ(getControlText(Control::pageAddressBox), "http://share.example/f/1");
    EXPECT_EQ(getControlText(Control::downloadAddressBox), "http://dl.example/f");
    EXPECT_EQ(getControlText(Control::captchaBox), "12");
    for (const ControlDefinition& row : kControls) {
        const bool stop = std::find(kTabOrder.begin(), kTabOrder.end(), row.id) != kTabOrder.end();
        const auto style = GetWindowLongPtrW(window->control(row.id), GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, stop) << row.name;
    }
}

// Ctrl+A selects the whole text of each box, and types nothing.
TEST_F(Win32Window, CtrlASelectsTheWholeText) {
    for (const Control box :
         {Control::pageAddressBox, Control::downloadAddressBox, Control::captchaBox}) {
        SCOPED_TRACE(static_cast<int>(box));
        const HWND edit = box == Control::pageAddressBox       ? window->pageAddressBox()
                          : box == Control::downloadAddressBox ? window->downloadAddressBox()
                                                               : window->captchaBox();
        setControlText(box, "old text");
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 3, 3);
        press(*port, 'A', false, true);
        EXPECT_EQ(selection(edit), std::make_pair(DWORD{0}, DWORD{8}));
        EXPECT_EQ(getControlText(box), "old text");
        press(*port, 'A');
        EXPECT_EQ(getControlText(box), "a");
        setControlText(box, "");
    }
}

// Enter in the captcha box submits, with Shift too; elsewhere it does what it
// did without the dialog manager: nothing in the page-address box and on the
// buttons, a new line in the download-address box. Escape does nothing, and
// Space presses the focused button. No button is a default button, and the
// focus shows.
TEST_F(Win32Window, EnterEscapeAndSpace) {
    setControlText(Control::captchaBox, "1234");
    SetFocus(window->captchaBox());
    press(*port, VK_RETURN);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(getControlText(Control::captchaBox), "");
    setControlText(Control::captchaBox, "5678");
    press(*port, VK_RETURN, true);
    EXPECT_EQ(enters, 2);

    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    setControlText(Control::downloadAddressBox, "ab");
    for (const ControlId id : {ControlId::pageAddressBox, ControlId::clearButton,
                               ControlId::getButton, ControlId::copyButton}) {
        SetFocus(window->control(id));
        press(*port, VK_RETURN);
        press(*port, VK_ESCAPE);
    }
    SetFocus(window->downloadAddressBox());
    SendMessageW(window->downloadAddressBox(), EM_SETSEL, 1, 1);
    press(*port, VK_RETURN);
    press(*port, VK_ESCAPE);
    ASSERT_NE(window->handle(), nullptr) << "Escape closed the window";
    EXPECT_EQ(getControlText(Control::downloadAddressBox), "a\r\nb");
    EXPECT_EQ(getControlText(Control::pageAddressBox), "http://share.example/f/1");
    EXPECT_EQ(gets, 0);
    EXPECT_EQ(enters, 2);

    for (const ControlDefinition& row : kControls) {
        if (row.kind != ControlKind::button) continue;
        SCOPED_TRACE(std::string(row.name));
        const HWND button = window->control(row.id);
        SetFocus(button);
        const auto code = SendMessageW(button, WM_GETDLGCODE, 0, 0);
        EXPECT_EQ(code & DLGC_DEFPUSHBUTTON, 0);
        EXPECT_NE(code & DLGC_UNDEFPUSHBUTTON, 0);
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_EQ(SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
    }
    SetFocus(window->control(ControlId::getButton));
    press(*port, VK_SPACE);
    EXPECT_EQ(gets, 1);
    SetFocus(window->control(ControlId::clearButton));
    press(*port, VK_SPACE);
    EXPECT_EQ(getControlText(Control::pageAddressBox), "");
    setControlText(Control::downloadAddressBox, "");
}

// A progress window's keyboard: activated, its first button shown has the
// keyboard; Tab and Shift+Tab go around the buttons shown; Enter and Escape
// press none; Cancel, gone once the download has ended, hands the keyboard
// to the button that stays; Space presses the focused button.
TEST_F(Win32Downloads, ProgressWindowKeyboard) {
    std::vector<std::string> shown;
    fileShower() = [&](const std::string& file) { shown.push_back(file); };
    DownloadWindow* progress = startSilent("keys.bin");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(activate(progress->handle(), progress->cancelButton()));
    for (const WPARAM key : {WPARAM{VK_TAB}, WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
        SCOPED_TRACE(key);
        press(*port, key);
        ASSERT_EQ(downloadWindows().size(), 1U);
        EXPECT_EQ(GetFocus(), progress->cancelButton());
        EXPECT_TRUE(progress->running());
    }

    progress->job().cancel();
    ASSERT_TRUE(pumpUntil([progress] { return visible(progress->closeButton()); },
                          std::chrono::seconds(5)));
    EXPECT_FALSE(visible(progress->cancelButton()));
    EXPECT_EQ(GetFocus(), progress->closeButton());

    // Done (drawn as such; the ended download's timer draws no more): 打开文件夹
    // and 关闭, in their order from the left.
    DownloadSnapshot done = progress->job().snapshot();
    done.state = DownloadState::done;
    done.path = "C:\\dl\\keys.bin";
    progress->show(done);
    EXPECT_EQ(GetFocus(), progress->closeButton());
    struct Step {
        WPARAM key;
        bool shift;
        HWND focused;
    };
    const std::vector<Step> steps = {
        {VK_TAB, false, progress->openFolderButton()},
        {VK_TAB, false, progress->closeButton()},
        {VK_TAB, true, progress->openFolderButton()},
        {VK_RETURN, false, progress->openFolderButton()},
        {VK_ESCAPE, false, progress->openFolderButton()},
        {VK_TAB, true, progress->closeButton()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(&step - steps.data()));
        press(*port, step.key, step.shift);
        EXPECT_EQ(GetFocus(), step.focused);
    }
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(downloadWindows().size(), 1U);

    press(*port, VK_TAB);
    press(*port, VK_SPACE);
    EXPECT_EQ(shown, std::vector<std::string>{"C:\\dl\\keys.bin"});
    press(*port, VK_TAB);
    press(*port, VK_SPACE);
    EXPECT_TRUE(pumpUntil([] { return downloadWindows().empty(); }, std::chrono::seconds(5)));
}

// The main window, active again after another window had its turn (a
// progress window activated, or closed while active), gives the keyboard
// back to the control that had it, not to the window itself.
TEST_F(Win32Downloads, MainWindowKeepsItsFocus) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closed" : "activated");
        ASSERT_TRUE(activate(window->handle()));
        SetFocus(window->captchaBox());
        DownloadWindow* progress = startSilent("focus.bin");
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(activate(progress->handle(), progress->cancelButton()));
        if (closing) {
            press(*port, VK_SPACE);
            ASSERT_TRUE(
                pumpUntil([] { return downloadWindows().empty(); }, std::chrono::seconds(5)));
        }
        ASSERT_TRUE(activate(window->handle()));
        EXPECT_EQ(GetFocus(), window->captchaBox());
        if (!closing) SendMessageW(progress->handle(), WM_CLOSE, 0, 0);
    }
}

// Every line of the download-address box starts inside the box, the first
// line at the top: an address whose first line the edit control must break
// inside a run of characters (as Wine's measures it, such a line was as wide
// as its whole paragraph and, centred, began far left of the box), a word
// longer than a line, and words with blanks.
TEST_F(Win32Window, DownloadAddressLinesStartInsideTheBox) {
    const HWND box = window->downloadAddressBox();
    const char* texts[] = {
        // 中文资料 第1卷
        "http://127.0.0.1:43163/files/1020/\xd6\xd0\xce\xc4\xd7\xca\xc1\xcf \xb5\xda"
        "1\xbe\xed.zip",
        "http://127.0.0.1:40279/files/1001/report.zip",
        "http://dl.example/"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "a few words that wrap at their blanks across the box",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        setControlText(Control::downloadAddressBox, "");
        setControlText(Control::downloadAddressBox, text);
        EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        RECT format{};
        SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        const auto lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
        EXPECT_GE(lines, 2);
        for (LRESULT line = 0; line < lines; ++line) {
            const auto first = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
            const auto at = SendMessageW(box, EM_POSFROMCHAR, static_cast<WPARAM>(first), 0);
            EXPECT_GE(static_cast<short>(LOWORD(at)), format.left) << "line " << line;
        }
    }
    setControlText(Control::downloadAddressBox, "");
}

// Files dropped onto the pane: a picture is shown at its size scaled to the
// screen; a file that is no picture, or that cannot be read, gets one line
// and the pane keeps what it showed.
TEST_F(Win32Window, DroppedFilesShowInThePane) {
    CaptchaPane& pane = window->browserPane();
    const int dpi = window->dpi();
    const std::wstring first = writeFile(L"first.bmp", bmp(100, 40, RGB(10, 200, 10)));
    const std::wstring picture = writeFile(L"captcha.bmp", bmp(160, 59, RGB(200, 30, 40)));
    const std::wstring page = writeFile(L"page.html", "<html></html>");
    const std::wstring missing = writeFile(L"gone.bmp", "");
    DeleteFileW(missing.c_str());
    struct Row {
        const wchar_t* name;
        std::vector<std::wstring> dropped;
        Size shown;
        std::string line;
    };
    const Row rows[] = {
        {L"a picture", {picture}, {160, 59}, ""},
        {L"the first of two", {first, picture}, {100, 40}, ""},
        {L"a page", {page}, {160, 59}, "page.html is not an image\n"},
        {L"a missing file", {missing}, {160, 59}, "gone.bmp is a file that cannot be read\n"},
    };
    dropFiles(pane.handle(), {picture});
    for (const Row& row : rows) {
        SCOPED_TRACE(wideToUtf8(row.name));
        ::testing::internal::CaptureStderr();
        dropFiles(pane.handle(), row.dropped);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.line.empty() ? 0 : 1) << said;
        EXPECT_TRUE(said.size() >= row.line.size() &&
                    said.compare(said.size() - row.line.size(), row.line.size(), row.line) == 0)
            << said;
        ASSERT_TRUE(pane.showsImage());
        const Rect place = pane.imageRect();
        EXPECT_EQ((Size{place.width, place.height}),
                  (Size{scaled(row.shown.width, dpi), scaled(row.shown.height, dpi)}));
        dropFiles(pane.handle(), {picture});
    }
    // On the screen: the picture's colour in its middle.
    UpdateWindow(pane.handle());
    const Rect place = pane.imageRect();
    const HDC dc = GetDC(pane.handle());
    EXPECT_EQ(hex(GetPixel(dc, place.left + place.width / 2, place.top + place.height / 2)),
              hex(RGB(200, 30, 40)));
    ReleaseDC(pane.handle(), dc);
    for (const std::wstring& path : {first, picture, page}) DeleteFileW(path.c_str());
}

// The clipboard's content as an OLE data object, as a drag hands its data to
// the drop target: files as the shell gives them (CF_HDROP), or text.
IDataObject* clipboardWithFiles(const std::vector<std::wstring>& paths) {
    if (OpenClipboard(nullptr) != FALSE) {
        EmptyClipboard();
        SetClipboardData(CF_HDROP, dropFilesBlock(paths));
        CloseClipboard();
    }
    IDataObject* data = nullptr;
    OleGetClipboard(&data);
    return data;
}

IDataObject* clipboardWithText(std::string_view text) {
    if (text.empty() && OpenClipboard(nullptr) != FALSE) {
        EmptyClipboard();
        CloseClipboard();
    } else {
        setClipboardText(text);
    }
    IDataObject* data = nullptr;
    OleGetClipboard(&data);
    return data;
}

// Drags through OLE onto the pane: files and links are taken as copies and
// handled once the drop has returned (a picture shown, a link loaded through
// the loader, anything else one line, the pane keeping what it showed); a
// drag of nothing the pane takes, or one that allows no copy, is refused.
TEST_F(Win32Window, OleDropsOfFilesAndLinks) {
    CaptchaPane& pane = window->browserPane();
    IDropTarget* target = pane.dropTarget();
    ASSERT_NE(target, nullptr) << "no OLE drop target";
    const int dpi = window->dpi();
    const std::wstring picture = writeFile(L"ole.bmp", bmp(120, 40, RGB(10, 10, 200)));
    const std::wstring first = writeFile(L"first.bmp", bmp(100, 40, RGB(10, 200, 10)));
    // Each row's data object is made when its turn comes: one on the
    // clipboard shows what the clipboard holds.
    struct Row {
        const char* name;
        std::function<IDataObject*()> data;
        DWORD allowed;
        DWORD effect;
        Size shown;
        std::string line;
    };
    const Row rows[] = {
        {"a picture file",
         [&] { return clipboardWithFiles({picture}); },
         DROPEFFECT_COPY | DROPEFFECT_MOVE,
         DROPEFFECT_COPY,
         {120, 40},
         ""},
        {"an unreachable http link",
         [] { return clipboardWithText("http://127.0.0.1:1/captcha.png"); },
         DROPEFFECT_COPY | DROPEFFECT_LINK,
         DROPEFFECT_COPY,
         {100, 40},
         "tovrel: request for http://127.0.0.1:1/captcha.png failed"},
        {"an ftp link",
         [] { return clipboardWithText("ftp://127.0.0.1/captcha.png"); },
         DROPEFFECT_COPY,
         DROPEFFECT_COPY,
         {100, 40},
         "tovrel: captcha image ftp://127.0.0.1/captcha.png is not a picture file or an http or "
         "https link\n"},
        {"a move only",
         [&] { return clipboardWithFiles({picture}); },
         DROPEFFECT_MOVE,
         DROPEFFECT_NONE,
         {100, 40},
         ""},
        {"nothing",
         [] { return clipboardWithText(""); },
         DROPEFFECT_COPY,
         DROPEFFECT_NONE,
         {100, 40},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IDataObject* data = row.data();
        ASSERT_NE(data, nullptr);
        dropFiles(pane.handle(), {first});
        DWORD effect = row.allowed;
        EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, {10, 10}, &effect), S_OK);
        EXPECT_EQ(effect, row.effect);
        effect = row.allowed;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, {12, 12}, &effect), S_OK);
        EXPECT_EQ(effect, row.effect);
        effect = row.allowed;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(target->Drop(data, 0, {12, 12}, &effect), S_OK);
        EXPECT_EQ(effect, row.effect);
        // Taken when the drop is over, at the pane's next turn.
        const Rect before = pane.imageRect();
        EXPECT_EQ((Size{before.width, before.height}), (Size{scaled(100, dpi), scaled(40, dpi)}));
        port->processEvents();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.line.empty() ? 0 : 1) << said;
        EXPECT_EQ(said.substr(0, row.line.size()), row.line);
        const Rect place = pane.imageRect();
        EXPECT_EQ((Size{place.width, place.height}),
                  (Size{scaled(row.shown.width, dpi), scaled(row.shown.height, dpi)}));
        data->Release();
    }
    for (const std::wstring& path : {picture, first}) DeleteFileW(path.c_str());
}

// Moved to a screen of another scale (WM_DPICHANGED), the window lays itself
// out again: the client area, every control and every font at the new
// scale, the pane's picture at its size scaled (160 x 59 takes 240 x 89 at
// 144 dpi) and drawn smoothly (its one-pixel stripes blended into greys,
// not repeated); the size the window asks for beforehand
// (WM_GETDPISCALEDSIZE) is the one it then takes. Then back to the scale it
// started at.
TEST_F(Win32Window, ScaleChangeRebuildsTheLayout) {
    const int start = window->dpi();
    const std::wstring picture = writeFile(
        L"stripes.bmp",
        bmp(160, 59, [](int x, int) { return x % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); }));
    dropFiles(window->browserPane().handle(), {picture});
    DeleteFileW(picture.c_str());
    for (const int dpi : {144, 120, 192, start}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        SIZE asked{};
        EXPECT_TRUE(SendMessageW(window->handle(), WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi),
                                 reinterpret_cast<LPARAM>(&asked)));
        RECT suggested{};
        GetWindowRect(window->handle(), &suggested);
        suggested.right = suggested.left + asked.cx;
        suggested.bottom = suggested.top + asked.cy;
        SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(window->dpi(), dpi);
        const SIZE outer = outerAt(window->handle(), dpi);
        EXPECT_EQ(asked.cx, outer.cx);
        EXPECT_EQ(asked.cy, outer.cy);
        RECT placed{};
        GetWindowRect(window->handle(), &placed);
        EXPECT_EQ((Point{placed.left, placed.top}), (Point{suggested.left, suggested.top}));
        RECT client{};
        GetClientRect(window->handle(), &client);
        EXPECT_EQ(rectOf(client),
                  (Rect{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)}));
        for (const ControlDefinition& row : kControls) {
            SCOPED_TRACE(std::string(row.name));
            const HWND control = window->control(row.id);
            EXPECT_EQ(placeOf(control), scaled(row.rect, dpi));
            if (row.kind == ControlKind::pane) continue;
            EXPECT_EQ(fontOf(control).lfHeight, row.font.face == FontFace::gui
                                                    ? guiFontHeight(dpi)
                                                    : -scaled(row.font.pixelHeight, dpi));
        }
        const Rect place = window->browserPane().imageRect();
        EXPECT_EQ((Size{place.width, place.height}), (Size{scaled(160, dpi), scaled(59, dpi)}));
        if (dpi != 144) continue;
        UpdateWindow(window->browserPane().handle());
        const std::vector<COLORREF> row = shownRow(window->browserPane().handle(), place.left,
                                                   place.top + place.height / 2, place.width);
        const auto greys = std::count_if(row.begin(), row.end(), [](COLORREF colour) {
            return GetGValue(colour) > 40 && GetGValue(colour) < 215;
        });
        EXPECT_GT(greys, place.width / 4) << greys << " of " << place.width;
    }
    EXPECT_EQ(window->browserPane().imageRect().width, scaled(160, start));
}

}  // namespace
}  // namespace tovrel

// A console program whose arguments arrive as UTF-16, as the window's
// libraries are linked for.
int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As the window program: OLE in a single-threaded apartment, for WIC and
    // the pane's drop target.
    OleInitialize(nullptr);
    const int status = RUN_ALL_TESTS();
    OleUninitialize();
    return status;
}
