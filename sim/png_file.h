// PNG files of composed pictures.
#pragma once

#include "sim/output_composer.h"

#include <string>

namespace c812::sim {

// False when the file cannot be written or the image is empty.
bool write_png(const std::string& path, const Image& image);

} // namespace c812::sim
