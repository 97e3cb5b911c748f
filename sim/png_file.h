// PNG files of composed pictures.
#pragma once

#include "sim/output_composer.h"

#include <string>

namespace c812::sim {

// Writes the image to path as a whole file (a temporary file renamed over
// path): empty when the complete file is in place, else why not (the
// system's reason). Nothing of a failed file stays behind.
std::string write_png(const std::string& path, const Image& image);

} // namespace c812::sim
