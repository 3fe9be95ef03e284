// libFuzzer target for image files as the image list decodes them: any bytes give pixels of the
// size the header claims, within the pixel bound, or a problem; never both, never neither.
#include "hostapp/scene/image_file.h"

#include <cstdint>
#include <cstdlib>

using namespace kempt::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ImagePixels pixels = decodeImage(data, size);
    if (pixels.problem.empty()) {
        const std::int64_t count = std::int64_t(pixels.width) * pixels.height;
        if (pixels.width < 1 || pixels.height < 1 || count > MAX_IMAGE_PIXELS ||
            pixels.rgb.size() != std::size_t(count) * 3)
            std::abort();
    } else if (!pixels.rgb.empty()) {
        std::abort();
    }
    return 0;
}
