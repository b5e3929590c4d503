#pragma once

#include "ReferenceImages.h"

namespace testing_gfx {

// Reference images of the graphics tests live in tests/gfx/reference.
inline testing::AssertionResult matchesReference(const platform::Image& image, const std::string& name, int tolerance = 12)
{
    return testing_support::matchesReference(image, "tests/gfx/reference", name, tolerance);
}

}  // namespace testing_gfx
