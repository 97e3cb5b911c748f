/*
 * Saves a composed image as a PNG through stb_image_write, whose implementation is compiled in
 * here with internal linkage.
 */
#include "sim/png_file.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace c812::sim {

bool write_png(const std::string& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        return false;
    // The stride of width * 3 matches Image's rows, which follow each other without padding.
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(),
                          image.width * 3) != 0;
}

} // namespace c812::sim
