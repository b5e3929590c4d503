/*
 * A banner subclass that holds a shared_ptr to its controller and forwards requestFreshAd to it.
 */
#pragma once

#include "ads/core/AdwickView.h"

#include <memory>

// Declared only, so this header can hold a shared_ptr to the controller without including its
// definition.
class AdwickController;

// The banner class actually made: it owns the banner's controller.
class AdwickViewInternal final : public AdwickView {
public:
    explicit AdwickViewInternal(const platform::Rect& frame) : AdwickView(frame) {}
    ~AdwickViewInternal() override;

    const std::shared_ptr<AdwickController>& controller() const { return controller_; }
    // Set once by requestAdWithDelegate, after the controller has the view.
    void setController(std::shared_ptr<AdwickController> controller) { controller_ = std::move(controller); }

    // Does nothing when no controller is set.
    void requestFreshAd() override;

private:
    std::shared_ptr<AdwickController> controller_;
};
