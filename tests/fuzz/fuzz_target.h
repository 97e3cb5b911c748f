// The entry point every harness defines; libFuzzer calls it in fuzzing
// builds, the replay driver calls it for each corpus file in the others.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
