#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <typeindex>

namespace shell {

// One class the interface file may name: how to make an instance, and the
// properties, outlets and actions it answers to by name. Instances travel as
// shared_ptr<void> pointing at the class's own type; `toSuperclass` adjusts
// such a pointer to the superclass, so everything registered on a superclass
// (a view's frame, a control's target-action) serves its subclasses too.
class InterfaceClass {
public:
    using Object = std::shared_ptr<void>;
    // Applies a value from the file; the error message says what was wrong
    // with the value, the loader adds the file and the object.
    using PropertySetter = std::function<platform::ErrorOrVoid(const Object&, const platform::Value&)>;
    // `value` has already been converted to the outlet's declared type.
    using OutletSetter = std::function<void(const Object& owner, const Object& value)>;
    using Action = std::function<void(const Object& target)>;
    // Makes `sender` call `fire` on the named control event.
    using ActionConnector = std::function<platform::ErrorOrVoid(const Object& sender, const std::string& event, std::function<void()> fire)>;
    using SubviewAdder = std::function<platform::ErrorOrVoid(const Object& view, const Object& subview, const InterfaceClass& subviewClass)>;

    struct Outlet {
        std::type_index type;
        std::string typeName;
        OutletSetter set;
        // The code relies on it being connected: a file without it is refused.
        bool required = false;
    };

    InterfaceClass(std::string name, std::type_index type, std::function<Object()> make)
        : name_(std::move(name)), type_(type), make_(std::move(make)) {}

    const std::string& name() const { return name_; }
    std::type_index type() const { return type_; }
    const InterfaceClass* superclass() const { return superclass_; }
    Object make() const { return make_(); }

    // Lookups walk up the superclasses; the object comes back adjusted to
    // the class that declared the entry.
    const PropertySetter* property(const std::string& name, Object& object) const;
    const Outlet* outlet(const std::string& name, Object& object) const;
    // The names of the required outlets, this class's and its superclasses'.
    std::vector<std::string> requiredOutlets() const;
    const Action* action(const std::string& name, Object& object) const;
    const ActionConnector* actionConnector(Object& object) const;
    const SubviewAdder* subviewAdder(Object& object) const;
    // The object as an instance of `type`, if this class is or derives from it.
    Object cast(const Object& object, std::type_index type) const;
    bool isKindOf(std::type_index type) const;
    // Once everything is connected: the didConnect hooks of every class from
    // the root down, then awakeFromNib of the most derived class that has one.
    void awake(const Object& object) const;

    // Registration (through InterfaceRegistry's typed builder).
    void setSuperclass(const InterfaceClass* superclass, std::function<Object(const Object&)> toSuperclass);
    void addProperty(const std::string& name, PropertySetter setter) { properties_[name] = std::move(setter); }
    void addOutlet(const std::string& name, Outlet outlet) { outlets_.insert_or_assign(name, std::move(outlet)); }
    void addAction(const std::string& name, Action action) { actions_[name] = std::move(action); }
    void setActionConnector(ActionConnector connector) { actionConnector_ = std::move(connector); }
    void setSubviewAdder(SubviewAdder adder) { subviewAdder_ = std::move(adder); }
    void setAwake(std::function<void(const Object&)> awake) { awake_ = std::move(awake); }
    void setDidConnect(std::function<void(const Object&)> hook) { didConnect_ = std::move(hook); }

private:
    template<typename Entry, typename Lookup>
    const Entry* find(Object& object, Lookup lookup) const;

    std::string name_;
    std::type_index type_;
    std::function<Object()> make_;
    const InterfaceClass* superclass_ = nullptr;
    std::function<Object(const Object&)> toSuperclass_;
    std::map<std::string, PropertySetter> properties_;
    std::map<std::string, Outlet> outlets_;
    std::map<std::string, Action> actions_;
    ActionConnector actionConnector_;
    SubviewAdder subviewAdder_;
    std::function<void(const Object&)> awake_;
    std::function<void(const Object&)> didConnect_;
};

}  // namespace shell
