// A static control that shows an image, decoded from its bytes for display only and scaled down
// to fit the control with its proportions kept; the bytes themselves are never changed or kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/window.h"

namespace ui {

class ImageLabel : public Window {
public:
    using Window::Window;
    // Shows the image; false, with the control emptied, when the bytes are no image Qt decodes.
    bool SetImage(const std::uint8_t* data, std::size_t size) const;
    void ClearImage() const;
    // Whether an image is shown.
    bool HasImage() const;
};

// The pixel size of image bytes, as their header gives it; false when Qt reads no such image.
bool ImagePixelSize(const std::uint8_t* data, std::size_t size, int* width, int* height);

} // namespace ui
