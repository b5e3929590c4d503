#pragma once

#include "platform/ui/View.h"

namespace platform {

class Timer;

// The spinning wheel of twelve spokes. It turns one spoke every twelfth of a
// second on the shared clock while animating, and hides when stopped unless
// told otherwise.
class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };

    static std::shared_ptr<ActivityIndicatorView> create(Style = Style::White);
    explicit ActivityIndicatorView(Style);
    ~ActivityIndicatorView() override;

    Style style() const { return style_; }
    void setStyle(Style);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    // Which spoke is brightest now (0 at the top, clockwise).
    int currentStep() const;
    static constexpr int SpokeCount = 12;
    static constexpr double SecondsPerTurn = 1.0;
    static Size sizeForStyle(Style);

    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size) const override { return sizeForStyle(style_); }

private:
    Style style_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double startTime_ = 0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
