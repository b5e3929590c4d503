#pragma once

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_gfx {

// Compares a rendering with tests/gfx/reference/<name>.png: each channel of
// each pixel may differ by `tolerance` (of 255), which absorbs antialiasing
// differences between library versions but not a misplaced edge. Run with
// TW_UPDATE_REFERENCES=1 to rewrite the reference instead; on a mismatch the
// rendering is written next to the test binary as <name>.actual.png.
testing::AssertionResult matchesReference(const platform::Image&, const std::string& name, int tolerance = 12);

}  // namespace testing_gfx
