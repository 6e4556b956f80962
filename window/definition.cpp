#include "window/definition.h"

namespace tovrel {

Rect imagePlace(const Rect& inside, int imageWidth, int imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return {inside.left, inside.top, 0, 0};
    long long width = imageWidth;
    long long height = imageHeight;
    const long long roomWidth = inside.width > 0 ? inside.width : 0;
    const long long roomHeight = inside.height > 0 ? inside.height : 0;
    if (width > roomWidth || height > roomHeight) {
        // The larger of the two reductions, so that both sides fit: the image
        // is wider than the room's shape when width / height > room's.
        if (width * roomHeight > height * roomWidth) {
            height = height * roomWidth / width;
            width = roomWidth;
        } else {
            width = width * roomHeight / height;
            height = roomHeight;
        }
    }
    return {inside.left + static_cast<int>((roomWidth - width) / 2),
            inside.top + static_cast<int>((roomHeight - height) / 2), static_cast<int>(width),
            static_cast<int>(height)};
}

}  // namespace tovrel
