#pragma once

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_ui {

// Compares a rendering with tests/ui/reference/<name>.png, each channel of
// each pixel within `tolerance` (of 255). TW_UPDATE_REFERENCES=1 rewrites the
// reference instead; on a mismatch the rendering is written next to the test
// binary as <name>.actual.png.
testing::AssertionResult matchesReference(const platform::Image&, const std::string& name, int tolerance = 12);

}  // namespace testing_ui
