/*
 * Paints a flex background with the old-school banner's shine, using the colour, starting alpha
 * and depth given at construction.
 */
#include "ads/views/AdwickGradientView.h"

#include "ads/views/AdwickOldSchoolSingleAdView.h"

using namespace platform;

std::shared_ptr<AdwickGradientView> AdwickGradientView::create(const Rect& frame, Color baseColor, float initialAlpha,
                                                               float endPointY)
{
    return std::make_shared<AdwickGradientView>(frame, baseColor, initialAlpha, endPointY);
}

AdwickGradientView::AdwickGradientView(const Rect& frame, Color baseColor, float initialAlpha, float endPointY)
    : View(frame), baseGradientColor_(baseColor), initialAlpha_(initialAlpha), endPointY_(endPointY)
{
    // Opaque, as the shine fills every pixel over a white base.
    setOpaque(true);
}

void AdwickGradientView::drawRect(GraphicsContext& context, const Rect&)
{
    // The shine always covers the whole bounds, whatever rectangle is dirty.
    AdwickOldSchoolSingleAdView::drawShine(context, bounds().size, baseGradientColor_, initialAlpha_, endPointY_);
}
