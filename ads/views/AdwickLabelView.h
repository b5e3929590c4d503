#pragma once

#include "ads/views/AdwickFlexAdTouchRecorder.h"
#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "platform/ui/controls/Label.h"

// A flex text label that records the touches on it in its own coordinates
// and passes them on, so the views under it (and the container) see them too.
class AdwickLabelView : public platform::Label, public AdwickFlexAdViewProtocol {
public:
    static std::shared_ptr<AdwickLabelView> create(const platform::Rect& frame);
    explicit AdwickLabelView(const platform::Rect& frame);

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
