#include "win32/main_window.h"

#include <string>

#include "base/wide_win32.h"
#include "win32/download_window.h"

namespace tovrel {

namespace {

constexpr const wchar_t* kWindowClass = L"TovrelMainWindow";

// The child window id of the row at index i of kControls.
constexpr int kFirstControlId = 100;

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

// The system's default GUI font, asked for with the GB2312 character set so
// that the Chinese captions find their glyphs.
HFONT makeGuiFont() {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfCharSet = GB2312_CHARSET;
    return CreateFontIndirectW(&font);
}

COLORREF colourRef(const Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// The window class and style of a row's control. The border of the boxes is
// the system's plain one-pixel frame (kBorderColour on Windows' own scheme).
std::pair<const wchar_t*, DWORD> classAndStyle(const ControlDefinition& row) {
    const bool centred = row.alignment != Alignment::left;
    switch (row.kind) {
        case ControlKind::label:
            return {L"STATIC", SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT) |
                                   (row.alignment == Alignment::topCentre ? 0 : SS_CENTERIMAGE)};
        case ControlKind::lineBox:
            return {L"EDIT",
                    WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (centred ? ES_CENTER : ES_LEFT)};
        case ControlKind::multiLineBox:
            return {L"EDIT", WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                 ES_WANTRETURN | (centred ? ES_CENTER : ES_LEFT)};
        case ControlKind::button:
            return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER};
        case ControlKind::pane:
            break;
    }
    return {nullptr, 0};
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

    // The full size of the primary screen, not its work area.
    const Point corner =
        startPosition({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    // A fixed frame with a caption and the system menu: a close box, no
    // minimize or maximize box, no resizing.
    const HWND window =
        CreateWindowExW(0, kWindowClass, utf8ToWide(kWindowTitle).c_str(),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, corner.x,
                        corner.y, kOuterWidth, kOuterHeight, nullptr, nullptr, instance, this);
    if (window == nullptr) return false;
    makeControls(instance);
    addDownloadActions(*this);
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(pageAddressBox());
    return true;
}

HFONT MainWindow::font(const Font& wanted) {
    for (const auto& [made, handle] : fonts_)
        if (made == wanted) return handle;
    HFONT handle = nullptr;
    switch (wanted.face) {
        case FontFace::gui:
            handle = makeGuiFont();
            break;
        case FontFace::plain:
            handle = makeFont(L"", wanted.weight, wanted.pixelHeight);
            break;
        case FontFace::heiti:
            handle = makeFont(utf8ToWide(kHeitiFace), wanted.weight, wanted.pixelHeight);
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
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font(Font{})), FALSE);
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlDefinition& row = kControls[i];
        const Rect& at = row.rect;
        HWND made = nullptr;
        if (row.kind == ControlKind::pane) {
            if (pane_.create(window_, instance, at.left, at.top, at.width, at.height))
                made = pane_.handle();
        } else {
            const auto [windowClass, style] = classAndStyle(row);
            // Siblings clip each other, so that a button lying over a box
            // stays drawn above it.
            made =
                CreateWindowExW(0, windowClass, utf8ToWide(row.caption).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, at.left, at.top,
                                at.width, at.height, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
                                instance, nullptr);
            if (made != nullptr)
                SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font(row.font)), FALSE);
        }
        controls_[static_cast<std::size_t>(row.id)] = made;
    }

    for (const ControlDefinition& row : kControls)
        if (row.raised && control(row.id) != nullptr)
            SetWindowPos(control(row.id), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The captcha box's own procedure hears its key releases first.
    SetWindowLongPtrW(captchaBox(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    captchaBoxDefault_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        captchaBox(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(captchaBoxProcedure)));
}

const ControlDefinition* MainWindow::rowOf(HWND control) const {
    if (control == nullptr) return nullptr;
    for (const ControlDefinition& row : kControls)
        if (this->control(row.id) == control) return &row;
    return nullptr;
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
            if (HIWORD(wParam) == BN_CLICKED) {
                const std::size_t index = LOWORD(wParam) - std::size_t{kFirstControlId};
                if (index < kControls.size()) {
                    onButtonClicked(kControls[index].id, actions_);
                    return 0;
                }
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (const LRESULT brush =
                    colourControl(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
                return brush;
            break;
        case WM_CLOSE:
            // Downloads still running: the person says whether to cancel them.
            if (!mayCloseWithDownloads(*this)) return 0;
            break;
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

LRESULT CALLBACK MainWindow::captchaBoxProcedure(HWND box, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(box, GWLP_USERDATA));
    const WNDPROC ordinary = self->captchaBoxDefault_;
    // A release of Enter, from the main block or the keypad, with or without
    // Ctrl, Shift or Alt (a release with Alt down is a system key's). The
    // handler may run the message loop, and the window may be gone after it.
    if ((message == WM_KEYUP || message == WM_SYSKEYUP) && wParam == VK_RETURN)
        onCaptchaKeyReleased(kEnterKeyCode,
                             modifierBits(keyDown(VK_CONTROL), keyDown(VK_SHIFT), keyDown(VK_MENU)),
                             self->actions_);
    // The key's ordinary processing in the box goes on.
    return CallWindowProcW(ordinary, box, message, wParam, lParam);
}

}  // namespace tovrel
