#include "win32/captcha_pane.h"

#include <shellapi.h>
#include <wincodec.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/wide_win32.h"
#include "links/captcha_image.h"
#include "window/pane.h"

namespace tovrel {

namespace {

constexpr const wchar_t* kPaneClass = L"TovrelCaptchaPane";

// Posted to the pane when a drop has left something for it.
constexpr UINT kDroppedMessage = WM_APP + 1;

// A COM interface pointer released when it goes.
template <class Interface>
class Com {
  public:
    Com() = default;
    ~Com() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

struct Decoded {
    std::vector<unsigned char> pixels;  // top-down BGRX rows, laid on white
    int width = 0;
    int height = 0;
    std::string why;  // why nothing was decoded
};

// The picture in bytes through WIC. A picture of more pixels than a captcha
// has is refused before its pixels are copied out.
Decoded decodeImage(const std::string& bytes) {
    Decoded decoded;
    decoded.why = "not an image";
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()))))
        return decoded;
    Com<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.out())) ||
        FAILED(
            stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                         static_cast<DWORD>(bytes.size()))))
        return decoded;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
        width == 0 || height == 0)
        return decoded;
    if (std::string tooLarge = captchaPixelsRefusal(width, height); !tooLarge.empty()) {
        decoded.why = std::move(tooLarge);
        return decoded;
    }
    Com<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return decoded;
    const UINT stride = width * 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height);
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                     pixels.data())))
        return decoded;
    // Premultiplied colour over the white page: c + (255 - alpha).
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const int uncovered = 255 - pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<unsigned char>(pixels[i + c] + uncovered);
        pixels[i + 3] = 0;
    }
    decoded.pixels = std::move(pixels);
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.why.clear();
    return decoded;
}

// The first line of text, without the blanks around it.
std::wstring firstLine(std::wstring text) {
    text = text.substr(0, text.find_first_of(L"\r\n"));
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The text a data object holds in a format of UTF-16 text, if it holds it.
std::optional<std::wstring> wideText(IDataObject* data, CLIPFORMAT format) {
    FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&wanted, &medium))) return std::nullopt;
    std::optional<std::wstring> text;
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
        const std::size_t most = GlobalSize(medium.hGlobal) / sizeof(wchar_t);
        std::size_t length = 0;
        while (length < most && chars[length] != L'\0') ++length;
        text = std::wstring(chars, length);
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return text;
}

// The first file of a CF_HDROP block.
std::wstring firstFile(HDROP drop) {
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        path.resize(DragQueryFileW(drop, 0, nullptr, 0) + std::size_t{1});
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    }
    return path;
}

// The format a browser's drag of a link offers it in, registered once.
CLIPFORMAT linkFormat() {
    static const auto link =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocatorW"));
    return link;
}

// What a drag over the pane offers that the pane takes: the first of its
// files, else its link (a browser's UniformResourceLocatorW), else its text.
std::optional<CaptchaPane::Dropped> offered(IDataObject* data) {
    if (data == nullptr) return std::nullopt;
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&files, &medium))) {
        std::wstring path = firstFile(static_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
        if (!path.empty()) return CaptchaPane::Dropped{true, std::move(path)};
    }
    for (const CLIPFORMAT format : {linkFormat(), static_cast<CLIPFORMAT>(CF_UNICODETEXT)})
        if (std::optional<std::wstring> text = wideText(data, format))
            return CaptchaPane::Dropped{false, firstLine(*text)};
    return std::nullopt;
}

// Whether a drag offers something the pane takes, without taking it.
bool offers(IDataObject* data) {
    if (data == nullptr) return false;
    for (const CLIPFORMAT format : {static_cast<CLIPFORMAT>(CF_HDROP), linkFormat(),
                                    static_cast<CLIPFORMAT>(CF_UNICODETEXT)}) {
        FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->QueryGetData(&wanted) == S_OK) return true;
    }
    return false;
}

// The pane's OLE drop target: a copy of files or of a link, taken when
// dropped and handed to the pane for its next turn.
class PaneDropTarget final : public IDropTarget {
  public:
    explicit PaneDropTarget(CaptchaPane& pane) : pane_(pane) {}
    PaneDropTarget(const PaneDropTarget&) = delete;
    PaneDropTarget& operator=(const PaneDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        taken_ = offers(data);
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        taken_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        std::optional<CaptchaPane::Dropped> dropped = offered(data);
        taken_ = dropped.has_value();
        const HRESULT result = answer(effect);
        if (dropped && effect != nullptr && *effect != DROPEFFECT_NONE)
            pane_.takeDrop(std::move(*dropped));
        taken_ = false;
        return result;
    }

  private:
    ~PaneDropTarget() = default;
    // A copy where the drag allows one.
    HRESULT answer(DWORD* effect) const {
        if (effect == nullptr) return E_INVALIDARG;
        *effect = taken_ && (*effect & DROPEFFECT_COPY) != 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    CaptchaPane& pane_;
    ULONG references_ = 1;
    bool taken_ = false;
};

}  // namespace

CaptchaPane::~CaptchaPane() {
    if (target_ != nullptr) target_->Release();
}

bool CaptchaPane::registerClass(HINSTANCE instance) {
    WNDCLASSEXW paneClass{};
    paneClass.cbSize = sizeof paneClass;
    paneClass.lpfnWndProc = procedure;
    paneClass.hInstance = instance;
    paneClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    // No background brush: paint lays the page.
    paneClass.lpszClassName = kPaneClass;
    return RegisterClassExW(&paneClass) != 0;
}

bool CaptchaPane::create(HWND parent, HINSTANCE instance) {
    // WS_BORDER: the plain one-pixel frame; the client area is the page. No
    // tab stop: the pane takes the focus when clicked only.
    pane_ = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER,
                            0, 0, 0, 0, parent, nullptr, instance, this);
    if (pane_ == nullptr) return false;
    DragAcceptFiles(pane_, TRUE);
    // Where OLE runs on this thread (the program initializes it), drags of
    // links too; a file dragged from the shell then comes this way.
    if (target_ == nullptr) target_ = new PaneDropTarget(*this);
    registered_ = SUCCEEDED(RegisterDragDrop(pane_, target_));
    return true;
}

void CaptchaPane::setDpi(int dpi) {
    dpi_ = dpi;
    if (pane_ != nullptr) InvalidateRect(pane_, nullptr, TRUE);
}

void CaptchaPane::navigate(std::string_view address) {
    // The last captcha is not the one the next answer is checked against.
    pixels_.clear();
    width_ = height_ = 0;
    if (pane_ != nullptr) InvalidateRect(pane_, nullptr, TRUE);
    // The window may have been closed while the image was on its way.
    loadIntoPane(
        address, [this] { return pane_ != nullptr; },
        [this](const std::string& bytes) { return show(bytes); });
}

std::string CaptchaPane::show(const std::string& bytes) {
    Decoded decoded = decodeImage(bytes);
    if (decoded.pixels.empty()) return decoded.why;
    pixels_ = std::move(decoded.pixels);
    width_ = decoded.width;
    height_ = decoded.height;
    InvalidateRect(pane_, nullptr, TRUE);
    return {};
}

Rect CaptchaPane::imageRect() const {
    RECT inside{};
    if (pane_ == nullptr || pixels_.empty() || GetClientRect(pane_, &inside) == FALSE) return {};
    return imagePlace(
        {inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top}, width_,
        height_, dpi_);
}

void CaptchaPane::paint(HDC dc) const {
    RECT inside{};
    GetClientRect(pane_, &inside);
    const Colour page =
        controlDefinition(ControlId::browserPane).backgroundColour.value_or(Colour{});
    SetDCBrushColor(dc, RGB(page.red, page.green, page.blue));
    FillRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    if (pixels_.empty()) return;
    const Rect place = imageRect();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // A scaled image is averaged, smooth as a browser draws it, rather than
    // its pixels repeated or thinned out.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, place.left, place.top, place.width, place.height, 0, 0, width_, height_,
                  pixels_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void CaptchaPane::takeDrop(Dropped dropped) {
    if (pane_ == nullptr) return;
    dropped_.push_back(std::move(dropped));
    PostMessageW(pane_, kDroppedMessage, 0, 0);
}

void CaptchaPane::dropLink(const std::wstring& text) {
    const HWND pane = pane_;
    dropOntoPane(
        {false, wideToAnsi(text)}, nullptr,
        [this, pane] { return pane_ == pane && pane != nullptr; },
        [this](const std::string& bytes) { return show(bytes); });
}

void CaptchaPane::dropFile(const std::wstring& path) {
    const HWND pane = pane_;
    dropOntoPane(
        {true, wideToUtf8(path)},
        [&path](std::size_t most) -> std::optional<std::string> {
            const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return std::nullopt;
            std::string bytes;
            char block[64 * 1024];
            DWORD got = 0;
            bool failed = false;
            while (bytes.size() < most) {
                const DWORD want = static_cast<DWORD>(std::min(sizeof block, most - bytes.size()));
                if (ReadFile(file, block, want, &got, nullptr) == FALSE) {
                    failed = true;
                    break;
                }
                if (got == 0) break;
                bytes.append(block, got);
            }
            CloseHandle(file);
            if (failed) return std::nullopt;
            return bytes;
        },
        [this, pane] { return pane_ == pane && pane_ != nullptr; },
        [this](const std::string& bytes) { return show(bytes); });
}

LRESULT CALLBACK CaptchaPane::procedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            pane, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<CaptchaPane*>(GetWindowLongPtrW(pane, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(pane, &paint);
            if (self != nullptr) self->paint(dc);
            EndPaint(pane, &paint);
            return 0;
        }
        case WM_DROPFILES: {
            // The first file dropped; the shell's block is freed here.
            const auto drop = reinterpret_cast<HDROP>(wParam);
            const std::wstring path = firstFile(drop);
            DragFinish(drop);
            if (self != nullptr && !path.empty()) self->dropFile(path);
            return 0;
        }
        case kDroppedMessage:
            // One posted for each drop kept; a load may run the message loop.
            if (self != nullptr && !self->dropped_.empty()) {
                const Dropped dropped = std::move(self->dropped_.front());
                self->dropped_.pop_front();
                if (dropped.file) {
                    self->dropFile(dropped.text);
                } else {
                    self->dropLink(dropped.text);
                }
            }
            return 0;
        case WM_DESTROY:
            if (self != nullptr && self->registered_) {
                RevokeDragDrop(pane);
                self->registered_ = false;
            }
            if (self != nullptr) self->dropped_.clear();
            return 0;
        case WM_LBUTTONDOWN:
            // The pane takes the focus when clicked.
            SetFocus(pane);
            return 0;
        default:
            return DefWindowProcW(pane, message, wParam, lParam);
    }
}

}  // namespace tovrel
