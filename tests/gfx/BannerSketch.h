#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"

#include <memory>
#include <string_view>

// The classic banner's drawing recipes written against the graphics API, so
// the reference images and the frame benchmark exercise the same calls the
// banner views make: the glossy shine, the bevelled rounded icon with its
// two-tone line, and a sample icon to put in it.
namespace banner_sketch {

inline constexpr platform::Color defaultBackground {0.443f, 0.514f, 0.631f, 1};

void drawShine(platform::GraphicsContext&, platform::Size, platform::Color base, float initialAlpha = 0.5f,
               float endPointY = 0.4375f);
void drawBevelledImage(platform::GraphicsContext&, const platform::Image&, platform::Point, float radius);
// A 38×38-point icon: a diagonal two-colour gradient with a white disc.
std::shared_ptr<platform::Image> sampleIcon(float scale);
// Icon, bold text and the small label of a text banner of the given size.
void drawTextBanner(platform::GraphicsContext&, platform::Size, const platform::Image& icon, std::string_view text);

}  // namespace banner_sketch
