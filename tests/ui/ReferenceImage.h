#pragma once

#include "ReferenceImages.h"

namespace testing_ui {

// Reference images of the UI tests live in tests/ui/reference.
inline testing::AssertionResult matchesReference(const platform::Image& image, const std::string& name, int tolerance = 12)
{
    return testing_support::matchesReference(image, "tests/ui/reference", name, tolerance);
}

}  // namespace testing_ui
