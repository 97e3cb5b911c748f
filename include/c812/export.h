/// @file
/// @brief The mark of the names the shared library exports.
#pragma once

/// Marks a class or function of the public API. The library is built with
/// hidden symbols, so only what carries this mark is visible to applications.
#if defined(C812_HOST_BUILDING)
#define C812_HOST_API __attribute__((visibility("default")))
#else
#define C812_HOST_API
#endif
