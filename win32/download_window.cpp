/*
 * Runs each download's modeless progress window and the main window's ways of starting one. A
 * download starts from Ctrl+S or from the address box's subclassed context menu. startDownload
 * builds a DownloadOrder, lists a new DownloadWindow in a process-wide list, creates its window
 * beside the main one and shows it without activation. A 200 ms timer polls the job's snapshot and
 * redraws the labels, bar and buttons until the job stops running. The list owns each object, and
 * WM_NCDESTROY removes it, so destroying the window (Close, Cancel, its close box, or the main
 * window closing) ends the object and its job.
 */
#include "win32/download_window.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/wide_win32.h"
#include "win32/main_window.h"
#include "win32/scale.h"
#include "window/definition.h"

namespace tovrel {

namespace {

constexpr const wchar_t* kWindowClass = L"TovrelDownloadWindow";
// The timer's id and period: five polls a second while the job runs.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 200;
// The id under which downloadBoxProcedure is installed on the box and removed again; the procedure
// and this id together name the subclass.
constexpr UINT_PTR kBoxSubclass = 28;

// The progress window's layout at 96 dots an inch: its client area, and the
// place of each control in it.
constexpr int kProgressWidth = 420;
constexpr int kProgressHeight = 150;
constexpr int kMargin = 12;
constexpr int kLineHeight = 18;
constexpr int kButtonWidth = 96;
// Buttons sit on the bottom row; at 96 dpi their tops are at 150 − 12 − 26 = 112.
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;

// The control ids of the progress window's buttons.
enum : int { kCancelId = 1, kOpenFolderId, kCloseId };

// Owns every progress window's object for the whole process; an object enters in startDownload and
// leaves only through forget. Holding unique_ptrs keeps each DownloadWindow at one address while
// the vector grows.
std::vector<std::unique_ptr<DownloadWindow>>& openWindows() {
    static std::vector<std::unique_ptr<DownloadWindow>> windows;
    return windows;
}

// Ends the object of a progress window whose window has gone.
void forget(const DownloadWindow* gone) {
    auto& windows = openWindows();
    const auto at = std::find_if(windows.begin(), windows.end(),
                                 [gone](const auto& window) { return window.get() == gone; });
    // Not listed (already forgotten): nothing happens.
    if (at == windows.end()) return;
    // Moved out first: its end may run code that looks at the list.
    std::unique_ptr<DownloadWindow> ending = std::move(*at);
    windows.erase(at);
}

bool keyDown(int virtualKey) {
    // The high bit of GetKeyState is set while the key was down as of the message being handled,
    // not of this very moment.
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

std::wstring windowText(HWND window) {
    // Room for the text and its terminator; the resize then keeps only the characters actually
    // copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Sets a window's text only when it changes, so that the timer's redrawing
// does not flicker.
void setText(HWND window, const std::string& utf8) {
    const std::wstring text = utf8ToWide(utf8);
    if (windowText(window) != text) SetWindowTextW(window, text.c_str());
}

// A fixed frame with a caption and a close box, no resizing; the children are clipped out of the
// frame's painting.
constexpr DWORD kProgressStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Places a control by its rectangle in the layout at 96 dots an inch, scaled
// to dpi.
void place(HWND control, int dpi, int left, int top, int width, int height) {
    const Rect at = scaled(Rect{left, top, width, height}, dpi);
    SetWindowPos(control, nullptr, at.left, at.top, at.width, at.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool registerWindowClass(HINSTANCE instance) {
    // Registers once per process: the first call's instance is used, and its result, failure
    // included, answers every later call. The common controls library learns of the progress bar
    // class before any bar is made.
    static const bool registered = [instance] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;  // set per window on creation
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// The system's chooser of folders: the common item dialog picking folders,
// or the older folder browser where that dialog is not to be had.
std::string chooseFolder(HWND owner, const std::string& start) {
    IFileOpenDialog* dialog = nullptr;
    // The common item dialog is tried first; where it cannot be made, SHBrowseForFolderW below is
    // used.
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // FOS_FORCEFILESYSTEM keeps the choice to folders with a file system path, so
        // SIGDN_FILESYSPATH below can name them.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
        dialog->SetTitle(utf8ToWide(kDownloadToCaption).c_str());
        IShellItem* startItem = nullptr;
        // An empty start, or one the shell cannot parse, leaves the dialog at its own default
        // folder.
        if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(
                                  utf8ToWide(start).c_str(), nullptr, IID_PPV_ARGS(&startItem)))) {
            dialog->SetFolder(startItem);
            startItem->Release();
        }
        std::string chosen;
        IShellItem* result = nullptr;
        // Show fails when the person cancels, which leaves chosen empty.
        if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = wideToUtf8(path);
                CoTaskMemFree(path);
            }
            result->Release();
        }
        dialog->Release();
        return chosen;
    }
    const std::wstring title = utf8ToWide(kDownloadToCaption);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
    // Null: the person cancelled, giving the empty text.
    if (list == nullptr) return {};
    // MAX_PATH characters plus the terminator.
    std::array<wchar_t, MAX_PATH + 1> path{};
    std::string chosen;
    // Fails for an item that is no file system folder, which leaves chosen empty.
    if (SHGetPathFromIDListW(list, path.data()) != FALSE) chosen = wideToUtf8(path.data());
    CoTaskMemFree(list);
    return chosen;
}

// Explorer with the file selected: the shell's own call, or explorer.exe
// told to select it where the shell cannot.
void showInExplorer(const std::string& file) {
    const std::wstring path = utf8ToWide(file);
    bool shown = false;
    // The path becomes an item list for the shell's call; where none is made or the call fails,
    // explorer.exe gets the path instead.
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str())) {
        shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        ILFree(item);
    }
    if (!shown) {
        // Quoted so that blanks in the path stay one argument, as in /select,"C:\a b\f.zip".
        const std::wstring arguments = L"/select,\"" + path + L"\"";
        ShellExecuteW(nullptr, nullptr, L"explorer.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL);
    }
}

// Beside the main window (window/download_job.h's progressWindowPlace), on
// the work area of the main window's monitor.
void placeBeside(HWND owner, HWND progress, int others) {
    RECT main{};
    RECT own{};
    GetWindowRect(owner, &main);
    GetWindowRect(progress, &own);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    std::optional<Rect> room;
    // Without monitor information, room stays empty and progressWindowPlace gets no work area.
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &screen) != FALSE) {
        const RECT& work = screen.rcWork;
        room = Rect{work.left, work.top, work.right - work.left, work.bottom - work.top};
    }
    // others is the count of progress windows open before this one.
    const Point place =
        progressWindowPlace({main.left, main.top, main.right - main.left, main.bottom - main.top},
                            {own.right - own.left, own.bottom - own.top}, room, others);
    // Only the position changes; the size fitToScale set stays.
    SetWindowPos(progress, nullptr, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The download-address box's procedure before its own menu: the rest goes
// on as the edit control does it.
LRESULT CALLBACK downloadBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR /*id*/, DWORD_PTR data) {
    // The subclass is taken off as the box goes; the message still goes on to the edit control
    // below.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, downloadBoxProcedure, kBoxSubclass);
    if (message != WM_CONTEXTMENU) return DefSubclassProc(box, message, wParam, lParam);
    // data is the MainWindow that addDownloadActions gave when installing the subclass; it must
    // outlive the box.
    auto& window = *reinterpret_cast<MainWindow*>(data);
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {
        // From the keyboard (Shift+F10, the menu key): at the box's corner.
        RECT placed{};
        GetWindowRect(box, &placed);
        const int margin = scaled(kMargin, windowDpi(box));
        at = {placed.left + margin, placed.top + margin};
    }
    SetFocus(box);
    const HMENU menu = downloadAddressMenu(window);
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, 0 for none, instead of posting
    // WM_COMMAND, so the command runs here with the MainWindow at hand.
    const auto chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, box, nullptr));
    DestroyMenu(menu);
    if (chosen != 0) runDownloadAddressCommand(window, chosen);
    // 0: the edit control's own context menu never opens.
    return 0;
}

}  // namespace

std::string downloadsFolder() {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path)))
        folder = wideToUtf8(path);
    // CoTaskMemFree accepts the null path a failed call leaves, so it runs either way.
    CoTaskMemFree(path);
    return folder;
}

FolderChooser& folderChooser() {
    // Bound to chooseFolder until something assigns another function; the static keeps that one
    // for the rest of the process.
    static FolderChooser chooser = chooseFolder;
    return chooser;
}

FileShower& fileShower() {
    static FileShower shower = showInExplorer;
    return shower;
}

CloseAsker& closeAsker() {
    // MB_DEFBUTTON2 makes No the default, so Enter keeps the window open; only Yes answers true.
    static CloseAsker asker = [](HWND owner, const std::string& question) {
        return MessageBoxW(owner, utf8ToWide(question).c_str(), utf8ToWide(kWindowTitle).c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
    return asker;
}

// The object owns its job from construction; the window comes later, from create.
DownloadWindow::DownloadWindow(DownloadOrder order)
    : job_(std::make_unique<DownloadJob>(std::move(order))) {}

DownloadWindow::~DownloadWindow() {
    if (window_ != nullptr) {
        // Userdata is cleared before DestroyWindow so that the messages it sends, WM_NCDESTROY
        // included, reach DefWindowProcW through windowProcedure's null check and do not call
        // forget on an object already being destroyed.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // The font goes after the window, once no control uses it.
    if (font_ != nullptr) DeleteObject(font_);
}

bool DownloadWindow::running() const {
    return job_->running();
}

bool DownloadWindow::create(HWND owner) {
    // The class is registered under the owner's module instance.
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    if (!registerWindowClass(instance)) return false;
    // The class procedure is DefWindowProcW, so messages during creation go there. Userdata is set
    // before the procedure is swapped, so windowProcedure always finds this object.
    const HWND made =
        CreateWindowExW(0, kWindowClass, utf8ToWide(kDownloadCaption).c_str(), kProgressStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, owner, nullptr, instance, nullptr);
    if (made == nullptr) return false;
    window_ = made;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcedure));

    // Each child starts with size zero for fitToScale to place; buttons get their ids for
    // WM_COMMAND, the rest 0.
    const auto child = [this, instance](const wchar_t* windowClass, const std::string& caption,
                                        DWORD style, int id) {
        return CreateWindowExW(0, windowClass, utf8ToWide(caption).c_str(), WS_CHILD | style, 0, 0,
                               0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               instance, nullptr);
    };
    bar_ = child(PROGRESS_CLASSW, "", WS_VISIBLE, 0);
    // The bar counts in permille, 0 to 1000: 250 fills a quarter.
    SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
    bytes_ = child(L"STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0);
    // Speed, time left and status start hidden; layOut shows the ones the state calls for.
    speed_ = child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0);
    timeLeft_ = child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0);
    status_ = child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0);
    cancel_ = child(L"BUTTON", kCancelCaption, WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
    openFolder_ = child(L"BUTTON", kOpenFolderCaption, WS_TABSTOP | BS_PUSHBUTTON, kOpenFolderId);
    close_ = child(L"BUTTON", kCloseCaption, WS_TABSTOP | BS_PUSHBUTTON, kCloseId);
    // The font and layout exist before refresh draws the first texts.
    fitToScale(windowDpi(window_), nullptr);
    refresh();
    SetTimer(window_, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void DownloadWindow::fitToScale(int dpi, const RECT* suggested) {
    dpi_ = dpi;
    // The system's GUI font at this scale.
    const HFONT old = font_;
    // The new font is made and given to every control before the old one is deleted, so no control
    // is left holding a deleted font.
    font_ = makeGuiFont(dpi_);
    for (const HWND control :
         {bar_, bytes_, speed_, timeLeft_, status_, cancel_, openFolder_, close_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old != nullptr) DeleteObject(old);

    // 420 by 150 at 96 dpi, scaled to dpi.
    const Size client{scaled(kProgressWidth, dpi_), scaled(kProgressHeight, dpi_)};
    if (suggested != nullptr)
        fitClientArea(window_, client, dpi_, suggested->left, suggested->top);
    else
        fitClientArea(window_, client, dpi_, 0, 0, true);
    place(bar_, dpi_, kMargin, kMargin, kProgressWidth - 2 * kMargin, 20);
    // Bytes, speed and time left are rows at 42, 60 and 78 at 96 dpi.
    for (int row = 0; HWND label : {bytes_, speed_, timeLeft_})
        place(label, dpi_, kMargin, 42 + kLineHeight * row++, kProgressWidth - 2 * kMargin,
              kLineHeight);
    // The status label lies over the speed and time-left rows (60 to 108); layOut shows either it
    // or them, never both.
    place(status_, dpi_, kMargin, 42 + kLineHeight, kProgressWidth - 2 * kMargin,
          2 * kLineHeight + 12);
    // The buttons are placed for shown_, the last snapshot drawn, which is the default one before
    // the first refresh.
    layOut(shown_.state == DownloadState::running, shown_.state == DownloadState::done);
    InvalidateRect(window_, nullptr, TRUE);
}

void DownloadWindow::refresh() {
    // Taken once, so that texts, bar and buttons describe one moment.
    const DownloadSnapshot snapshot = job_->snapshot();
    show(snapshot);
    // An ended download changes no more.
    if (snapshot.state != DownloadState::running && window_ != nullptr)
        KillTimer(window_, kRefreshTimer);
}

void DownloadWindow::show(const DownloadSnapshot& snapshot) {
    // shown_ keeps the snapshot for 打开文件夹's path and for layout on a change of scale.
    shown_ = snapshot;
    const ProgressTexts texts = progressTexts(snapshot);
    setText(window_, texts.title);
    setText(bytes_, texts.bytes);
    setText(speed_, texts.speed);
    setText(timeLeft_, texts.timeLeft);
    setText(status_, texts.status);
    // Busy: no length to measure against.
    const bool busy = texts.permille < 0;
    // The marquee style changes only when busy does; busy_ starts false, matching a bar created
    // without PBS_MARQUEE.
    if (busy != busy_) {
        const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
        SetWindowLongPtrW(bar_, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
        // 30: the marquee's update time in milliseconds.
        SendMessageW(bar_, PBM_SETMARQUEE, busy ? TRUE : FALSE, 30);
        busy_ = busy;
    }
    // Only a measured bar gets a position: permille 640 draws it 64% full.
    if (!busy) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(texts.permille), 0);
    layOut(snapshot.state == DownloadState::running, snapshot.state == DownloadState::done);
}

void DownloadWindow::layOut(bool running, bool done) {
    // A button that goes while it has the keyboard (Cancel, once the download
    // has ended) hands it to the first button shown.
    const HWND focused = GetFocus();
    // Running shows speed and time left; any other state shows the status line in their place.
    ShowWindow(speed_, running ? SW_SHOWNA : SW_HIDE);
    ShowWindow(timeLeft_, running ? SW_SHOWNA : SW_HIDE);
    ShowWindow(status_, running ? SW_HIDE : SW_SHOWNA);
    // The buttons from the right: Cancel while it runs; then 关闭, with
    // 打开文件夹 on its left once the file is saved.
    const int top = kProgressHeight - kMargin - kButtonHeight;
    // At 96 dpi the first button shown goes at 408 − 96 = 312. Running: Cancel at 312. Done: 关闭 at
    // 312, then 312 − 8 − 96 = 208 for 打开文件夹. Ended otherwise: 关闭 alone at 312.
    int right = kProgressWidth - kMargin;
    for (const auto& [button, shown] :
         {std::pair{cancel_, running}, std::pair{close_, !running}, std::pair{openFolder_, done}}) {
        if (shown) {
            right -= kButtonWidth;
            place(button, dpi_, right, top, kButtonWidth, kButtonHeight);
            right -= kButtonGap;
        }
        ShowWindow(button, shown ? SW_SHOWNA : SW_HIDE);
    }
    // Only a focus inside this window that has just been hidden moves; a focus elsewhere is left
    // alone.
    if (focused != nullptr && IsChild(window_, focused) != FALSE &&
        IsWindowVisible(focused) == FALSE)
        focusFirstButton();
}

bool DownloadWindow::focusFirstButton() {
    // With no start control, GetNextDlgTabItem gives the first visible, enabled WS_TABSTOP child;
    // only the buttons carry that style here.
    const HWND first = GetNextDlgTabItem(window_, nullptr, FALSE);
    if (first != nullptr) SetFocus(first);
    return first != nullptr;
}

LRESULT CALLBACK DownloadWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    // Null before create sets userdata and after the destructor or WM_NCDESTROY clears it; the
    // default procedure then handles the message.
    auto* self = reinterpret_cast<DownloadWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT DownloadWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kRefreshTimer) refresh();
            return 0;
        case WM_COMMAND:
            // Only clicks are handled; other notifications go on to DefWindowProcW.
            if (HIWORD(wParam) == BN_CLICKED) {
                switch (LOWORD(wParam)) {
                    case kCancelId:
                    case kCloseId:
                        // After the click's own handling, the window closes.
                        PostMessageW(window_, WM_CLOSE, 0, 0);
                        return 0;
                    case kOpenFolderId:
                        // shown_.path is the saved file's path from the last snapshot; the button
                        // shows only once done.
                        fileShower()(shown_.path);
                        return 0;
                    default:
                        break;
                }
            }
            break;
        case WM_ACTIVATE:
            // Activated (a click on its frame, Alt+Tab): the keyboard goes to
            // its first button, as a dialog's does, not to the window itself.
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && focusFirstButton())
                return 0;
            break;
        case WM_DPICHANGED:
            // Moved to a screen of another scale: the layout and the font
            // made again for it, where the system suggests.
            fitToScale(HIWORD(wParam) != 0 ? HIWORD(wParam) : kBaseDpi,
                       reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // Closing while it runs is Cancel: the transfer stops and the part
            // goes. The window's end ends this object.
            job_->cancel();
            DestroyWindow(window_);
            return 0;
        case WM_NCDESTROY: {
            // window_ is copied first because forget destroys this object; after it no member may
            // be touched, so the default handling uses the copy.
            const HWND gone = window_;
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            // Cleared so that the destructor, which forget runs, does not destroy the window
            // again.
            window_ = nullptr;
            forget(this);
            return DefWindowProcW(gone, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

std::vector<DownloadWindow*> downloadWindows() {
    // A copy of raw pointers, so callers may send messages that destroy windows, and so shrink the
    // list, while they walk it.
    std::vector<DownloadWindow*> windows;
    for (const auto& window : openWindows()) windows.push_back(window.get());
    return windows;
}

int runningDownloads() {
    const auto windows = downloadWindows();
    return static_cast<int>(std::count_if(windows.begin(), windows.end(),
                                          [](const DownloadWindow* w) { return w->running(); }));
}

DownloadWindow* startDownload(MainWindow& window, const std::string& folder) {
    if (window.handle() == nullptr) return nullptr;
    DownloadOrder order = downloadOrderFromWindow(folder.empty() ? downloadsFolder() : folder);
    if (order.address.empty()) return nullptr;
    // The count of windows open before this one, for placeBeside.
    const auto others = static_cast<int>(openWindows().size());
    // Listed before its window exists, so that forget can find it if create fails; the constructor
    // is private, so new is used rather than make_unique.
    openWindows().push_back(std::unique_ptr<DownloadWindow>(new DownloadWindow(std::move(order))));
    DownloadWindow* progress = openWindows().back().get();
    if (!progress->create(window.handle())) {
        // No window: the job ends with it, cancelled.
        forget(progress);
        return nullptr;
    }
    placeBeside(window.handle(), progress->handle(), others);
    // Shown without taking the keyboard from the main window.
    ShowWindow(progress->handle(), SW_SHOWNOACTIVATE);
    return progress;
}

DownloadWindow* startDownloadTo(MainWindow& window) {
    // An empty box ends here, before any folder chooser is shown.
    if (window.handle() == nullptr || GetWindowTextLengthW(window.downloadAddressBox()) == 0)
        return nullptr;
    // The chooser starts at the Downloads folder; the empty text means none was chosen.
    const std::string folder = folderChooser()(window.handle(), downloadsFolder());
    if (folder.empty()) return nullptr;
    return startDownload(window, folder);
}

HMENU downloadAddressMenu(MainWindow& window) {
    const HWND box = window.downloadAddressBox();
    DWORD start = 0;
    DWORD end = 0;
    // EM_GETSEL gives the selection's start and end character positions; equal ones mean a caret
    // only.
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Length and selection decide 全选: with 10 characters and 0..10 already selected it is grey;
    // with 3..10 it is enabled.
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(box));
    const bool selected = start != end;
    const bool writable = (GetWindowLongPtrW(box, GWL_STYLE) & ES_READONLY) == 0;
    const bool pastable = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE ||
                          IsClipboardFormatAvailable(CF_TEXT) != FALSE;
    struct Entry {
        UINT id;  // 0: a separator
        const char* caption;
        bool enabled;
    };
    // The edit control's own entries, as it offers them, then the two.
    const std::array<Entry, 10> entries{{
        {kUndoCommand, "撤销", writable && SendMessageW(box, EM_CANUNDO, 0, 0) != 0},
        {0, nullptr, false},
        {kCutCommand, "剪切", writable && selected},
        {kCopyCommand, "复制", selected},
        {kPasteCommand, "粘贴", writable && pastable},
        {kDeleteCommand, "删除", writable && selected},
        {0, nullptr, false},
        {kSelectAllCommand, "全选", length != 0 && !(start == 0 && end == length)},
        {0, nullptr, false},
        {kDownloadCommand, kDownloadCaption, length != 0},
    }};
    const HMENU menu = CreatePopupMenu();
    for (const Entry& entry : entries) {
        if (entry.id == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), entry.id,
                        utf8ToWide(entry.caption).c_str());
    }
    // 下载到… comes last, outside the array, and is enabled like 下载 only when the box has text.
    AppendMenuW(menu, MF_STRING | (length != 0 ? MF_ENABLED : MF_GRAYED), kDownloadToCommand,
                utf8ToWide(kDownloadToCaption).c_str());
    return menu;
}

// Ids not listed are ignored; the edit entries send the box the edit control's own messages.
void runDownloadAddressCommand(MainWindow& window, UINT id) {
    const HWND box = window.downloadAddressBox();
    switch (id) {
        case kUndoCommand:
            SendMessageW(box, EM_UNDO, 0, 0);
            break;
        case kCutCommand:
            SendMessageW(box, WM_CUT, 0, 0);
            break;
        case kCopyCommand:
            SendMessageW(box, WM_COPY, 0, 0);
            break;
        case kPasteCommand:
            SendMessageW(box, WM_PASTE, 0, 0);
            break;
        case kDeleteCommand:
            SendMessageW(box, WM_CLEAR, 0, 0);
            break;
        case kSelectAllCommand:
            // 0 to −1 selects the whole text.
            SendMessageW(box, EM_SETSEL, 0, -1);
            break;
        case kDownloadCommand:
            // The result is dropped; an empty box simply starts nothing.
            startDownload(window);
            break;
        case kDownloadToCommand:
            startDownloadTo(window);
            break;
        default:
            break;
    }
}

void addDownloadActions(MainWindow& window) {
    // The MainWindow's address is the subclass's reference data; downloadBoxProcedure reads it
    // back and removes the subclass on WM_NCDESTROY.
    SetWindowSubclass(window.downloadAddressBox(), downloadBoxProcedure, kBoxSubclass,
                      reinterpret_cast<DWORD_PTR>(&window));
}

bool startDownloadOnKey(MainWindow& window, const MSG& message) {
    // wParam is the virtual key 'S'; the message must go to the main window or any of its
    // children.
    if (message.message != WM_KEYDOWN || message.wParam != 'S' || message.hwnd == nullptr ||
        window.handle() == nullptr || GetAncestor(message.hwnd, GA_ROOT) != window.handle())
        return false;
    // Ctrl alone: Ctrl+Shift+S and Ctrl+Alt+S (AltGr too) are not taken.
    if (!keyDown(VK_CONTROL) || keyDown(VK_SHIFT) || keyDown(VK_MENU)) return false;
    startDownload(window);
    // The key is used up even when no download starts.
    return true;
}

bool isDownloadWindowMessage(const MSG& message) {
    if (message.hwnd == nullptr) return false;
    // Messages to a progress window's buttons count too, through their root window.
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    const auto& windows = openWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [root](const auto& window) { return window->handle() == root; });
}

bool moveDownloadWindowFocusOnTab(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB ||
        !isDownloadWindowMessage(message))
        return false;
    const HWND progress = GetAncestor(message.hwnd, GA_ROOT);
    const HWND focused = GetFocus();
    // A focus outside this progress window counts as none.
    const HWND from = IsChild(progress, focused) != FALSE ? focused : nullptr;
    // From no button, the first one either way.
    const BOOL backwards = from != nullptr && keyDown(VK_SHIFT) ? TRUE : FALSE;
    // GetNextDlgTabItem wraps from the last button to the first and back.
    if (const HWND next = GetNextDlgTabItem(progress, from, backwards)) SetFocus(next);
    // The Tab is used up even when no button is shown.
    return true;
}

bool mayCloseWithDownloads(MainWindow& window) {
    const int count = runningDownloads();
    if (count == 0) return true;
    if (!closeAsker()(window.handle(), downloadsRunningQuestion(count))) return false;
    // Every progress window is closed, ended ones too. Each WM_CLOSE cancels its job and destroys
    // the window, which takes it off the list, so the loop walks a copy.
    for (DownloadWindow* progress : downloadWindows())
        SendMessageW(progress->handle(), WM_CLOSE, 0, 0);
    return true;
}

}  // namespace tovrel
