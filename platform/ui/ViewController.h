#pragma once

#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace platform {

class View;

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// Manages one view: loads it on first use, hears when it appears and goes,
// and gives it up on a memory warning while it is off screen. Subclasses
// override loadView to build their own view (or viewDidLoad to add to the
// plain one). The controller owns its view; the view points back weakly and
// makes the controller its next responder.
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // Loads the view when there is none yet.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View>);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // By default releases the view when it is not in a window.
    virtual void didReceiveMemoryWarning();
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
    {
        return orientation == InterfaceOrientation::Portrait;
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    std::shared_ptr<Responder> nextResponder() const override;

private:
    std::shared_ptr<View> view_;
    std::string title_;
};

}  // namespace platform
