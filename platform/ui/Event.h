#pragma once

#include "platform/ui/Responder.h"

namespace platform {

class View;

// One step of a touch sequence: the touches that changed and when.
class Event {
public:
    Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}

    const TouchSet& allTouches() const { return touches_; }
    double timestamp() const { return timestamp_; }
    TouchSet touchesForView(const View*) const;

private:
    TouchSet touches_;
    double timestamp_;
};

}  // namespace platform
