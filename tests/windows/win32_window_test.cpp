// The Windows window in-process: each row of window/definition.h made into
// its control where the table puts it, with its caption, font and colours;
// the buttons and Enter reaching the handlers; and the boxes' text as the
// core reads and writes it, a character code page 936 lacks read as "?" (as
// the Qt window reads it, tests/shell/window_test.cpp). It needs a desktop:
// window_wine_e2e.py runs it under Wine on its display.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "base/wide_win32.h"
#include "links/screen.h"
#include "win32/download_window.h"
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

}  // namespace
}  // namespace tovrel

// A console program whose arguments arrive as UTF-16, as the window's
// libraries are linked for.
int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
