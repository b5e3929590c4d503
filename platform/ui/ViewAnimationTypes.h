#pragma once

#include <any>
#include <functional>
#include <string>

namespace platform {

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class ViewAnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2 };

// Bits of a view's autoresizing mask: which of its margins and sizes follow
// a change of its superview's size.
namespace Autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1 << 0;
inline constexpr unsigned FlexibleWidth = 1 << 1;
inline constexpr unsigned FlexibleRightMargin = 1 << 2;
inline constexpr unsigned FlexibleTopMargin = 1 << 3;
inline constexpr unsigned FlexibleHeight = 1 << 4;
inline constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// The callbacks of a view animation block: (identifier, context) when its
// animations start and (identifier, finished, context) when all have stopped.
using AnimationWillStartSelector = std::function<void(const std::string& animationID, const std::any& context)>;
using AnimationDidStopSelector = std::function<void(const std::string& animationID, bool finished, const std::any& context)>;

}  // namespace platform
