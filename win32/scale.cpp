/*
 * Reads the screen's scale and sizes windows for it, looking up newer user32 calls at run time and
 * falling back to system-wide values where they are missing. systemDpi is both windowDpi's
 * fallback and the divisor that rescales the stock font; outerSize gives fitClientArea its first
 * guess, which fitClientArea then corrects by the client area it actually got.
 */
#include "win32/scale.h"

namespace tovrel {

namespace {

// A function of user32 that older systems lack, or null.
template <class Function>
Function* user32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

int systemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    // A missing screen DC or a zero reading both yield kBaseDpi, so callers never divide by zero.
    return dpi > 0 ? dpi : kBaseDpi;
}

HFONT makeGuiFont(int dpi) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // The stock height is for the system's scale, so it is rescaled: for example, -12 at a system
    // DPI of 96 becomes -18 at 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi());
    font.lfCharSet = GB2312_CHARSET;
    return CreateFontIndirectW(&font);
}

int windowDpi(HWND window) {
    // The static means the lookup runs once per process.
    static auto* const forWindow = user32Function<decltype(GetDpiForWindow)>("GetDpiForWindow");
    const UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : systemDpi();
}

Size outerSize(Size client, DWORD style, DWORD exStyle, int dpi) {
    static auto* const forDpi =
        user32Function<decltype(AdjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, client.width, client.height};
    const BOOL adjusted = forDpi != nullptr
                              ? forDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))
                              : AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    // On failure the client size itself stands in as the outer size.
    if (adjusted == FALSE) return client;
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void fitClientArea(HWND window, Size client, int dpi, int left, int top, bool keepPlace) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const Size outer = outerSize(client, style, exStyle, dpi);
    // With keepPlace, SWP_NOMOVE makes left and top ignored.
    const UINT keep = SWP_NOZORDER | SWP_NOACTIVATE | (keepPlace ? SWP_NOMOVE : 0);
    SetWindowPos(window, nullptr, left, top, outer.width, outer.height, keep);
    RECT got{};
    GetClientRect(window, &got);
    // For example, asking for 400 but getting 392 gives wider = 8, and the outer width grows by 8.
    const int wider = client.width - got.right;
    const int taller = client.height - got.bottom;
    if (wider != 0 || taller != 0)
        SetWindowPos(window, nullptr, 0, 0, outer.width + wider, outer.height + taller,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tovrel
