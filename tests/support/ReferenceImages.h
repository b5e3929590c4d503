#pragma once

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Compares a rendering with <folder>/<name>.png under the source tree (for
// example "tests/gfx/reference"): each premultiplied channel of each pixel may
// differ by `tolerance` (of 255), which absorbs antialiasing differences
// between library versions but not a misplaced edge. TW_UPDATE_REFERENCES=1
// rewrites the reference instead; on a mismatch the rendering is written next
// to the test binary as <name>.actual.png.
testing::AssertionResult matchesReference(const platform::Image&, const std::string& folder, const std::string& name,
                                          int tolerance);

}  // namespace testing_support
