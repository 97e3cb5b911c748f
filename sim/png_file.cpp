#include "sim/png_file.h"

#include "platform/files.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace c812::sim {
namespace {

constexpr unsigned kPictureMode = 0644;

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

std::string write_png(const std::string& path, const Image& image) {
    // Pictures of the simulated outputs are mostly columns of equal colour:
    // the "up" filter with a shorter match search encodes them in about
    // two thirds of the time of the encoder's defaults, a few per cent larger.
    stbi_write_force_png_filter = 2;
    stbi_write_png_compression_level = 4;
    std::string bytes;
    if (image.width <= 0 || image.height <= 0 ||
        stbi_write_png_to_func(append, &bytes, image.width, image.height, 3, image.rgb.data(),
                               image.width * 3) == 0)
        return "the picture cannot be encoded";
    const int error = files::write_whole(path, bytes, kPictureMode);
    return error == 0 ? "" : std::strerror(error);
}

} // namespace c812::sim
