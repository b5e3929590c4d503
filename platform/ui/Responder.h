#pragma once

#include <memory>
#include <vector>

namespace platform {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// Something that can take part in event handling. A responder that does not
// handle a touch phase passes it to its next responder: a view's is its view
// controller or else its superview; a controller's is its view's superview; a
// window's is the application.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet&, const Event&);
    virtual void touchesMoved(const TouchSet&, const Event&);
    virtual void touchesEnded(const TouchSet&, const Event&);
    virtual void touchesCancelled(const TouchSet&, const Event&);

    template<typename T>
    std::shared_ptr<T> sharedAs()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

protected:
    Responder() = default;
};

}  // namespace platform
