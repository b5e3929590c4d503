#pragma once

#include "ads/views/AdwickFlexAdTouchRecorder.h"
#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "platform/ui/View.h"

// A flex rectangle in its background colour (or a box for other elements)
// that records the touches on it and passes them on.
class AdwickPlainView : public platform::View, public AdwickFlexAdViewProtocol {
public:
    static std::shared_ptr<AdwickPlainView> create(const platform::Rect& frame);
    explicit AdwickPlainView(const platform::Rect& frame);

    void touchesBegan(const platform::TouchSet&, const platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override;

    std::optional<platform::Value> userInteractionHistory() const override { return recorder_.userInteractionHistory(); }
    void viewDidAppear() override { startAnimation(*this); }
    bool acceptsContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<AdwickFlexAdContainerView> container) override
    {
        recorder_.setContainerView(std::move(container));
    }
    const AdwickFlexAdTouchRecorder& recorder() const { return recorder_; }

private:
    AdwickFlexAdTouchRecorder recorder_;
};
