#pragma once

namespace platform {

// The look of a toolbar, navigation bar or search bar.
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

}  // namespace platform
