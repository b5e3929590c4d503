/*
 * Loads a controller's view lazily, links it back to the controller and drops it on a memory
 * warning while it is off screen.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

ViewController::ViewController()
{
    // The observer captures this, so the destructor must remove it.
    NotificationCenter::defaultCenter().addObserver(this, Application::DidReceiveMemoryWarningNotification, nullptr,
        [this](const Notification&) { didReceiveMemoryWarning(); });
}

ViewController::~ViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<View> ViewController::view()
{
    if (!view_) {
        loadView();
        // A loadView override that sets no view still gets a plain one at the application frame;
        // viewDidLoad runs after each load, including a reload after a memory warning.
        if (!view_)
            setView(View::create(Screen::mainScreen().applicationFrame()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (view_ && view_ != view)
        view_->viewController_.reset();
    view_ = std::move(view);
    if (view_)
        view_->viewController_ = std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

void ViewController::loadView() { setView(View::create(Screen::mainScreen().applicationFrame())); }

void ViewController::didReceiveMemoryWarning()
{
    if (view_ && !view_->window()) {
        setView(nullptr);
        viewDidUnload();
    }
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    return view_ ? view_->superview() : nullptr;
}

}  // namespace platform
