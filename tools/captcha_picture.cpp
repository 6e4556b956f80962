// The captcha image's bytes decoded into pixels, on every platform: stb_image
// (on Windows compiled in here, as Debian ships its library for Linux only).
#include "tools/captcha_view.h"

#ifdef _WIN32
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#endif
#include <stb_image.h>

#include <climits>

#include "links/captcha_image.h"

namespace tovrel {

bool decodePicture(std::string_view bytes, Picture& picture, std::string& why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Only the header is read first, so a non-image or oversized image is refused before any
    // pixels are decoded. Lengths above INT_MAX are refused because stb_image takes an int length.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
        stbi_info_from_memory(data, static_cast<int>(bytes.size()), &width, &height, &channels) ==
            0) {
        why = "not an image";
        return false;
    }
    // The product is taken in long long so large dimensions cannot overflow int before the limit
    // check; 4000x3000, for example, is compared as 12000000.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMostCaptchaPixels) {
        why = "too large an image (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    // Asking for four channels makes stb_image return RGBA whatever the file stored, which the
    // buffer length below relies on.
    stbi_uc* pixels =
        stbi_load_from_memory(data, static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        why = std::string("not an image (") + stbi_failure_reason() + ")";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    // The vector holds its own copy, so stb_image's buffer is released here.
    stbi_image_free(pixels);
    return true;
}

}  // namespace tovrel
