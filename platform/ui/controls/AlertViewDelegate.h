#pragma once

namespace platform {

class AlertView;

// What an alert tells the object that watches it.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was tapped; the alert is about to go.
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    // The alert has left the screen.
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
};

}  // namespace platform
