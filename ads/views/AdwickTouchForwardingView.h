#pragma once

#include "platform/ui/View.h"

#include <memory>

// Lies under the contents of a flex paging view and hands every touch that
// reaches it straight to its delegate (the flex container), so a tap on a
// page is a tap on the ad.
class AdwickTouchForwardingView : public platform::View {
public:
    static std::shared_ptr<AdwickTouchForwardingView> create(const platform::Rect& frame,
                                                             std::weak_ptr<platform::Responder> delegate);
    AdwickTouchForwardingView(const platform::Rect& frame, std::weak_ptr<platform::Responder> delegate);

    std::shared_ptr<platform::Responder> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<platform::Responder> delegate) { delegate_ = std::move(delegate); }

    void touchesBegan(const platform::TouchSet&, const platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, const platform::Event&) override;

private:
    std::weak_ptr<platform::Responder> delegate_;
};
