#include "window/definition.h"

namespace tovrel {

Rect imagePlace(const Rect& inside, int imageWidth, int imageHeight, int dpi) {
    if (imageWidth <= 0 || imageHeight <= 0) return {inside.left, inside.top, 0, 0};
    const long long roomWidth = inside.width > 0 ? inside.width : 0;
    const long long roomHeight = inside.height > 0 ? inside.height : 0;
    // The natural size at the screen's scale, rounded as scaled rounds.
    const auto atScale = [dpi](long long length) {
        return dpi > 0 ? (length * dpi + kBaseDpi / 2) / kBaseDpi : length;
    };
    long long width = atScale(imageWidth);
    long long height = atScale(imageHeight);
    if (width <= 0 || height <= 0) return {inside.left, inside.top, 0, 0};
    if (width > roomWidth || height > roomHeight) {
        // The larger of the two reductions, so that both sides fit: the image
        // is wider than the room's shape when width / height > room's. The
        // image's own sides give its shape (no product here exceeds 2^62).
        const long long shapeWidth = imageWidth;
        const long long shapeHeight = imageHeight;
        if (shapeWidth * roomHeight > shapeHeight * roomWidth) {
            height = shapeHeight * roomWidth / shapeWidth;
            width = roomWidth;
        } else {
            width = shapeWidth * roomHeight / shapeHeight;
            height = roomHeight;
        }
    }
    return {inside.left + static_cast<int>((roomWidth - width) / 2),
            inside.top + static_cast<int>((roomHeight - height) / 2), static_cast<int>(width),
            static_cast<int>(height)};
}

}  // namespace tovrel
