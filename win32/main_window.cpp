#include "win32/main_window.h"

#include <string>

#include "base/wide_win32.h"
#include "win32/download_window.h"
#include "win32/scale.h"

namespace tovrel {

namespace {

constexpr const wchar_t* kWindowClass = L"TovrelMainWindow";

// A fixed frame with a caption and the system menu: a close box, no
// minimize or maximize box, no resizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The child window id of the row at index i of kControls.
constexpr int kFirstControlId = 100;

// The character Ctrl+A types.
constexpr WPARAM kCtrlA = 0x01;

// A font of the given face, weight and character height in pixels. The
// GB2312 character set makes the font mapper choose a face with Chinese
// glyphs where the face named is missing ("黑体" on a system without SimHei,
// Wine's included) instead of drawing empty boxes; an empty face lets it
// choose freely among those.
HFONT makeFont(const std::wstring& face, int weight, int pixelHeight) {
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;  // negative: the character height, not the cell's
    font.lfWeight = weight;
    font.lfCharSet = GB2312_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH;
    lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

COLORREF colourRef(const Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

bool isBox(const ControlDefinition& row) {
    return row.kind == ControlKind::lineBox || row.kind == ControlKind::multiLineBox;
}

// The window class and style of a row's control. The border of the boxes is
// the system's plain one-pixel frame (kBorderColour on Windows' own scheme).
// Each control is a group of its own, so that the dialog manager's arrow
// keys move the focus nowhere; Tab stops at the controls of kTabOrder, in
// its order (MainWindow::moveFocus).
std::pair<const wchar_t*, DWORD> classAndStyle(const ControlDefinition& row) {
    const bool centred = row.alignment != Alignment::left;
    switch (row.kind) {
        case ControlKind::label:
            return {L"STATIC", WS_GROUP | SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT) |
                                   (row.alignment == Alignment::topCentre ? 0 : SS_CENTERIMAGE)};
        case ControlKind::lineBox:
            return {L"EDIT", WS_GROUP | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL |
                                 (centred ? ES_CENTER : ES_LEFT)};
        case ControlKind::multiLineBox:
            return {L"EDIT", WS_GROUP | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                 ES_AUTOVSCROLL | ES_WANTRETURN | (centred ? ES_CENTER : ES_LEFT)};
        case ControlKind::button:
            return {L"BUTTON", WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER};
        case ControlKind::pane:
            break;
    }
    return {nullptr, 0};
}

// Where the download-address box breaks its lines: at a blank, and in a word
// too long for a line anywhere (Qt's box wraps the same way). WB_LEFT gives
// the break at or before current; the rest is the ordinary word rule.
int CALLBACK wrapAnywhere(LPWSTR text, int current, int length, int action) {
    const auto blank = [text](int at) { return text[at] == L' ' || text[at] == L'\t'; };
    switch (action) {
        case WB_ISDELIMITER:
            return current >= 0 && current < length && blank(current) ? TRUE : FALSE;
        case WB_LEFT: {
            if (current <= 0) return 0;
            for (int at = current - 1; at > 0; --at)
                if (blank(at - 1)) return at;
            return current;
        }
        case WB_RIGHT: {
            int at = current;
            while (at < length && !blank(at)) ++at;
            while (at < length && blank(at)) ++at;
            return at;
        }
        default:
            return 0;
    }
}

bool keyDown(int virtualKey) {
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

}  // namespace

MainWindow::MainWindow(WindowActions actions) : actions_(std::move(actions)) {}

MainWindow::~MainWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    for (const auto& [_, made] : fonts_)
        if (made != nullptr) DeleteObject(made);
    for (const auto& [_, made] : brushes_)
        if (made != nullptr) DeleteObject(made);
}

bool MainWindow::create(HINSTANCE instance, int showCommand) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0 || !CaptchaPane::registerClass(instance)) return false;

    // Made hidden at the primary screen's corner, where it takes that
    // screen's scale; then sized for it and centred.
    const HWND window = CreateWindowExW(0, kWindowClass, utf8ToWide(kWindowTitle).c_str(),
                                        kWindowStyle, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    if (window == nullptr) return false;
    dpi_ = windowDpi(window_);
    fitToLayout(0, 0);
    RECT outer{};
    GetWindowRect(window_, &outer);
    // The full size of the primary screen, not its work area.
    const Point corner =
        startPosition({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                      {outer.right - outer.left, outer.bottom - outer.top});
    SetWindowPos(window_, nullptr, corner.x, corner.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    makeControls(instance);
    addDownloadActions(*this);
    // The focus shows from the start, not only once a key has been pressed.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(control(kTabOrder.front()));
    return true;
}

HFONT MainWindow::font(const Font& wanted) {
    for (const auto& [made, handle] : fonts_)
        if (made == wanted) return handle;
    HFONT handle = nullptr;
    switch (wanted.face) {
        case FontFace::gui:
            handle = makeGuiFont(dpi_);
            break;
        case FontFace::plain:
            handle = makeFont(L"", wanted.weight, scaled(wanted.pixelHeight, dpi_));
            break;
        case FontFace::heiti:
            handle =
                makeFont(utf8ToWide(kHeitiFace), wanted.weight, scaled(wanted.pixelHeight, dpi_));
            break;
    }
    fonts_.emplace_back(wanted, handle);
    return handle;
}

HBRUSH MainWindow::brush(const Colour& colour) {
    for (const auto& [made, handle] : brushes_)
        if (made == colour) return handle;
    const HBRUSH handle = CreateSolidBrush(colourRef(colour));
    brushes_.emplace_back(colour, handle);
    return handle;
}

void MainWindow::makeControls(HINSTANCE instance) {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlDefinition& row = kControls[i];
        HWND made = nullptr;
        if (row.kind == ControlKind::pane) {
            if (pane_.create(window_, instance)) made = pane_.handle();
        } else {
            const auto [windowClass, style] = classAndStyle(row);
            // Siblings clip each other, so that a button lying over a box
            // stays drawn above it. layOut places and sizes them.
            made = CreateWindowExW(
                0, windowClass, utf8ToWide(row.caption).c_str(),
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, window_,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance,
                nullptr);
        }
        controls_[static_cast<std::size_t>(row.id)] = made;
    }

    for (const ControlDefinition& row : kControls)
        if (row.raised && control(row.id) != nullptr)
            SetWindowPos(control(row.id), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The boxes' own procedure hears their keys first: Ctrl+A, and the
    // captcha box's key releases.
    for (const ControlDefinition& row : kControls) {
        const HWND box = control(row.id);
        if (!isBox(row) || box == nullptr) continue;
        SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        boxes_.push_back({box, row.id,
                          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                              box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(boxProcedure)))});
    }
    // With its own line-breaking rule, Wine's edit control measures a line it
    // must break inside a run of characters (an address before its first
    // blank) as wide as the whole paragraph; centred, such a line started far
    // left of the box, and the address's first line showed only its end, as
    // if scrolled. With this rule it measures each line as it is.
    SendMessageW(downloadAddressBox(), EM_SETWORDBREAKPROC, 0,
                 reinterpret_cast<LPARAM>(wrapAnywhere));
    layOut();
}

void MainWindow::fitToLayout(int left, int top) {
    fitClientArea(window_, {scaled(kClientWidth, dpi_), scaled(kClientHeight, dpi_)}, dpi_, left,
                  top);
}

void MainWindow::layOut() {
    // The fonts of another scale go once every control has its new one.
    std::vector<std::pair<Font, HFONT>> previous;
    if (fontsDpi_ != dpi_) {
        previous.swap(fonts_);
        fontsDpi_ = dpi_;
    }
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font(Font{})), FALSE);
    for (const ControlDefinition& row : kControls) {
        const HWND placed = control(row.id);
        if (placed == nullptr) continue;
        const Rect at = scaled(row.rect, dpi_);
        SetWindowPos(placed, nullptr, at.left, at.top, at.width, at.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (row.kind != ControlKind::pane)
            SendMessageW(placed, WM_SETFONT, reinterpret_cast<WPARAM>(font(row.font)), TRUE);
    }
    pane_.setDpi(dpi_);
    for (const auto& [_, made] : previous)
        if (made != nullptr) DeleteObject(made);
}

const ControlDefinition* MainWindow::rowOf(HWND control) const {
    if (control == nullptr) return nullptr;
    for (const ControlDefinition& row : kControls)
        if (this->control(row.id) == control) return &row;
    return nullptr;
}

void MainWindow::moveFocus(bool backwards) {
    const ControlDefinition* focused = rowOf(GetFocus());
    const ControlId next =
        nextInTabOrder(focused != nullptr ? std::optional(focused->id) : std::nullopt, backwards);
    const HWND target = control(next);
    if (target == nullptr) return;
    if (isBox(controlDefinition(next))) SendMessageW(target, EM_SETSEL, 0, -1);
    SetFocus(target);
}

bool MainWindow::handleKeyboard(const MSG& message) {
    if (window_ == nullptr || (message.hwnd != window_ && IsChild(window_, message.hwnd) == FALSE))
        return false;
    // The dialog manager would follow the controls' stacking order, which
    // puts Clear and Copy above the boxes they lie over; Tab follows
    // kTabOrder instead, with Ctrl or without.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        moveFocus(keyDown(VK_SHIFT));
        return true;
    }
    MSG copy = message;
    return IsDialogMessageW(window_, &copy) != FALSE;
}

LRESULT MainWindow::colourControl(HDC dc, HWND control) {
    const ControlDefinition* row = rowOf(control);
    if (row == nullptr) return 0;
    SetTextColor(dc, row->textColour ? colourRef(*row->textColour) : GetSysColor(COLOR_WINDOWTEXT));
    if (row->backgroundColour) {
        SetBkColor(dc, colourRef(*row->backgroundColour));
        return reinterpret_cast<LRESULT>(brush(*row->backgroundColour));
    }
    // On the window's background.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Enter and Escape outside a box that takes them: the dialog
            // manager's IDOK and IDCANCEL, which do nothing here.
            if (lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) return 0;
            if (HIWORD(wParam) == BN_CLICKED) {
                const std::size_t index = LOWORD(wParam) - std::size_t{kFirstControlId};
                if (index < kControls.size()) {
                    onButtonClicked(kControls[index].id, actions_);
                    return 0;
                }
            }
            break;
        case WM_NEXTDLGCTL:
            // A multi-line box passes Tab on this way (with lParam 0,
            // wParam tells the direction).
            if (LOWORD(lParam) == 0) {
                moveFocus(wParam != 0);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (const LRESULT brush =
                    colourControl(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
                return brush;
            break;
        case WM_ACTIVATE:
            // The system would give the keyboard to the window itself when
            // it comes back (after a progress window, another program): it
            // goes back to the control that had it, the first of Tab's order
            // at the start.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focused = GetFocus();
                lastFocus_ =
                    focused != nullptr && IsChild(window_, focused) != FALSE ? focused : nullptr;
            } else if (HIWORD(wParam) == 0) {
                SetFocus(lastFocus_ != nullptr ? lastFocus_ : control(kTabOrder.front()));
                return 0;
            }
            break;
        case WM_CLOSE:
            // Downloads still running: the person says whether to cancel them.
            if (!mayCloseWithDownloads(*this)) return 0;
            break;
        case WM_GETDPISCALEDSIZE: {
            // Moved to a screen of another scale: the size that keeps the
            // client area the layout's at that scale.
            const int dpi = static_cast<int>(wParam);
            const Size outer = outerSize({scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)},
                                         kWindowStyle, 0, dpi);
            auto* size = reinterpret_cast<SIZE*>(lParam);
            size->cx = outer.width;
            size->cy = outer.height;
            return TRUE;
        }
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam) != 0 ? HIWORD(wParam) : kBaseDpi;
            RECT now{};
            GetWindowRect(window_, &now);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            fitToLayout(suggested != nullptr ? suggested->left : now.left,
                        suggested != nullptr ? suggested->top : now.top);
            layOut();
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        }
        case WM_DESTROY:
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            controls_.fill(nullptr);
            pane_.forget();
            // The program's one window: its end is the end of the message loop.
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(box, GWLP_USERDATA));
    const Subclassed* mine = nullptr;
    if (self != nullptr)
        for (const Subclassed& subclassed : self->boxes_)
            if (subclassed.box == box) mine = &subclassed;
    if (mine == nullptr) return DefWindowProcW(box, message, wParam, lParam);
    const WNDPROC ordinary = mine->ordinary;
    // Ctrl+A selects the whole text, which edit controls do not do
    // themselves; the character it then types is dropped.
    if (message == WM_KEYDOWN && wParam == 'A' && keyDown(VK_CONTROL) && !keyDown(VK_MENU)) {
        SendMessageW(box, EM_SETSEL, 0, -1);
        return 0;
    }
    if (message == WM_CHAR && wParam == kCtrlA) return 0;
    // Escape does nothing in a box: a multi-line edit control that hears the
    // dialog manager would close the window with it.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) return 0;
    // A release of Enter in the captcha box, from the main block or the
    // keypad, with or without Ctrl, Shift or Alt (a release with Alt down is
    // a system key's). The handler may run the message loop, and the window
    // may be gone after it.
    if (mine->id == ControlId::captchaBox && (message == WM_KEYUP || message == WM_SYSKEYUP) &&
        wParam == VK_RETURN)
        onCaptchaKeyReleased(kEnterKeyCode,
                             modifierBits(keyDown(VK_CONTROL), keyDown(VK_SHIFT), keyDown(VK_MENU)),
                             self->actions_);
    // The key's ordinary processing in the box goes on.
    return CallWindowProcW(ordinary, box, message, wParam, lParam);
}

}  // namespace tovrel
