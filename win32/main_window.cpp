#include "win32/main_window.h"

namespace tovrel {

namespace {

constexpr const wchar_t* kWindowClass = L"TovrelMainWindow";
constexpr const wchar_t* kTitle = L"Tovrel  Beta v1.0";

enum ControlId { kGetButton = 101, kClearButton, kCopyButton };

constexpr COLORREF kBoxGrey = RGB(236, 236, 236);
constexpr COLORREF kAddressBlue = RGB(0, 136, 255);
constexpr COLORREF kCreditsRed = RGB(255, 0, 0);
constexpr COLORREF kInstructionBlue = RGB(0, 96, 192);

// A font of the given face, weight and character height in pixels. The
// GB2312 character set makes the font mapper choose a face with Chinese
// glyphs where the face named is missing ("黑体" on a system without SimHei,
// Wine's included) instead of drawing empty boxes; an empty face lets it
// choose freely among those.
HFONT makeFont(const wchar_t* face, bool bold, int pixelHeight) {
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;  // negative: the character height, not the cell's
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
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

bool keyDown(int virtualKey) {
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// Ctrl, Shift and Alt as the bits 1, 2 and 4.
int modifierBits() {
    return (keyDown(VK_CONTROL) ? 1 : 0) | (keyDown(VK_SHIFT) ? 2 : 0) | (keyDown(VK_MENU) ? 4 : 0);
}

}  // namespace

MainWindow::MainWindow(WindowActions actions) : actions_(std::move(actions)) {}

MainWindow::~MainWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(guiFont_), static_cast<HGDIOBJ>(boldLabelFont_),
          static_cast<HGDIOBJ>(creditsFont_), static_cast<HGDIOBJ>(pageBoxFont_),
          static_cast<HGDIOBJ>(addressBoxFont_), static_cast<HGDIOBJ>(captchaBoxFont_),
          static_cast<HGDIOBJ>(black_), static_cast<HGDIOBJ>(white_)})
        if (object != nullptr) DeleteObject(object);
}

POINT startPosition(int screenWidth, int screenHeight) {
    return {(screenWidth - MainWindow::kOuterWidth) / 2,
            (screenHeight - MainWindow::kOuterHeight) / 2};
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
    const POINT corner =
        startPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // A fixed frame with a caption and the system menu: a close box, no
    // minimize or maximize box, no resizing.
    const HWND window = CreateWindowExW(
        0, kWindowClass, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
        corner.x, corner.y, kOuterWidth, kOuterHeight, nullptr, nullptr, instance, this);
    if (window == nullptr) return false;
    makeControls(instance);
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(pageAddressBox_);
    return true;
}

HWND MainWindow::makeChild(const wchar_t* windowClass, const wchar_t* text, DWORD style, int left,
                           int top, int width, int height, int id, HFONT font) {
    // Siblings clip each other, so that a button lying over a box stays
    // drawn above it.
    const HWND child = CreateWindowExW(
        0, windowClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, left, top, width,
        height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE)), nullptr);
    if (child != nullptr && font != nullptr)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void MainWindow::makeControls(HINSTANCE instance) {
    guiFont_ = makeGuiFont();
    boldLabelFont_ = makeFont(L"", true, 16);
    creditsFont_ = makeFont(L"", true, 12);
    pageBoxFont_ = makeFont(L"黑体", true, 14);
    addressBoxFont_ = makeFont(L"黑体", false, 14);
    captchaBoxFont_ = makeFont(L"黑体", true, 24);
    black_ = CreateSolidBrush(RGB(0, 0, 0));
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), FALSE);

    constexpr DWORD label = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
    constexpr DWORD lineBox = WS_BORDER | WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL;
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;

    // By rows from the top, as the window definition lists them.
    makeChild(L"STATIC", L"页面地址：", label, 8, 13, 80, 23, 0, boldLabelFont_);
    pageAddressBox_ = makeChild(L"EDIT", L"", lineBox, 89, 6, 229, 36, 0, pageBoxFont_);
    const HWND clearButton =
        makeChild(L"BUTTON", L"清 空", button, 272, 7, 45, 24, kClearButton, guiFont_);
    makeChild(L"BUTTON", L"获 取", button, 328, 6, 80, 41, kGetButton, guiFont_);
    downloadAddressLabel_ =
        makeChild(L"STATIC", L"下载地址：", label, 239, 55, 80, 24, 0, boldLabelFont_);
    creditsLabel_ = makeChild(L"STATIC", L"Tovrel 项目组出品 · 自由软件", label, 10, 56, 216, 24, 0,
                              creditsFont_);
    pane_.create(window_, instance, 5, 86, 224, 141);
    downloadAddressBox_ = makeChild(L"EDIT", L"",
                                    WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_CENTER |
                                        ES_AUTOVSCROLL | ES_WANTRETURN,
                                    236, 86, 180, 141, 0, addressBoxFont_);
    const HWND copyButton =
        makeChild(L"BUTTON", L"复 制", button, 344, 87, 54, 24, kCopyButton, guiFont_);
    makeChild(L"STATIC", L"验证码", label, 7, 243, 55, 24, 0, boldLabelFont_);
    captchaBox_ = makeChild(L"EDIT", L"", lineBox, 70, 236, 152, 37, 0, captchaBoxFont_);
    instructionLabel_ = makeChild(L"STATIC", L"先输入页面地址，点击获取，然后输入验证码按回车。",
                                  SS_CENTER | SS_NOPREFIX, 232, 240, 176, 40, 0, guiFont_);

    // The Clear and Copy buttons lie above the boxes and take the clicks
    // there.
    for (const HWND over : {clearButton, copyButton})
        SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The captcha box's own procedure hears its key releases first.
    SetWindowLongPtrW(captchaBox_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    captchaBoxDefault_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        captchaBox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(captchaBoxProcedure)));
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
                switch (LOWORD(wParam)) {
                    case kGetButton:
                        onGetClicked(actions_);
                        return 0;
                    case kClearButton:
                        onClearClicked();
                        return 0;
                    case kCopyButton:
                        onCopyClicked();
                        return 0;
                    default:
                        break;
                }
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // Labels: their colour on the window's background.
            const auto dc = reinterpret_cast<HDC>(wParam);
            const auto control = reinterpret_cast<HWND>(lParam);
            COLORREF colour = RGB(0, 0, 0);
            if (control == downloadAddressLabel_) colour = kAddressBlue;
            if (control == creditsLabel_) colour = kCreditsRed;
            if (control == instructionLabel_) colour = kInstructionBlue;
            SetTextColor(dc, colour);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_CTLCOLOREDIT: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            if (reinterpret_cast<HWND>(lParam) == downloadAddressBox_) {
                SetTextColor(dc, kAddressBlue);
                SetBkColor(dc, RGB(255, 255, 255));
                return reinterpret_cast<LRESULT>(white_);
            }
            SetTextColor(dc, kBoxGrey);
            SetBkColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(black_);
        }
        case WM_DESTROY:
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = pageAddressBox_ = downloadAddressBox_ = captchaBox_ = nullptr;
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
        onCaptchaKeyReleased(kEnterKeyCode, modifierBits(), self->actions_);
    // The key's ordinary processing in the box goes on.
    return CallWindowProcW(ordinary, box, message, wParam, lParam);
}

}  // namespace tovrel
