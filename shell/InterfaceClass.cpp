/*
 * Answers by-name lookups on a registered class by walking from the class up through its
 * superclasses, converting the instance pointer one step at a time with each class's toSuperclass
 * function. A lookup that finds an entry hands back the pointer in the declaring class's form,
 * ready for that entry. cast and awake use the same walk, and awake calls the connection hooks
 * from the root down and then one awake hook.
 */
#include "shell/InterfaceClass.h"

#include <vector>

namespace shell {

template<typename Entry, typename Lookup>
const Entry* InterfaceClass::find(Object& object, Lookup lookup) const
{
    // Conversion runs on a copy; the caller's object is replaced only when an entry is found, so
    // after a miss it is left as passed in. The first class that has the entry wins, so a subclass
    // entry hides a superclass entry of the same name.
    Object current = object;
    for (const InterfaceClass* cls = this; cls; cls = cls->superclass_) {
        if (const Entry* entry = lookup(*cls)) {
            object = current;
            return entry;
        }
        // The root class has no converter to call.
        if (cls->superclass_)
            current = cls->toSuperclass_(current);
    }
    return nullptr;
}

template<typename Map>
static auto* entryIn(const Map& map, const std::string& name)
{
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

const InterfaceClass::PropertySetter* InterfaceClass::property(const std::string& name, Object& object) const
{
    return find<PropertySetter>(object, [&](const InterfaceClass& cls) { return entryIn(cls.properties_, name); });
}

const InterfaceClass::Outlet* InterfaceClass::outlet(const std::string& name, Object& object) const
{
    return find<Outlet>(object, [&](const InterfaceClass& cls) { return entryIn(cls.outlets_, name); });
}

std::vector<std::string> InterfaceClass::requiredOutlets() const
{
    std::vector<std::string> names;
    for (const InterfaceClass* cls = this; cls; cls = cls->superclass_) {
        // Names are gathered class by class from the most derived upward, in map order within each
        // class. A name required on two classes of the chain appears twice.
        for (const auto& [name, outlet] : cls->outlets_) {
            if (outlet.required)
                names.push_back(name);
        }
    }
    return names;
}

const InterfaceClass::Action* InterfaceClass::action(const std::string& name, Object& object) const
{
    return find<Action>(object, [&](const InterfaceClass& cls) { return entryIn(cls.actions_, name); });
}

const InterfaceClass::ActionConnector* InterfaceClass::actionConnector(Object& object) const
{
    // An empty function counts as not registered, so the walk goes on to the superclass.
    return find<ActionConnector>(object, [](const InterfaceClass& cls) { return cls.actionConnector_ ? &cls.actionConnector_ : nullptr; });
}

const InterfaceClass::SubviewAdder* InterfaceClass::subviewAdder(Object& object) const
{
    return find<SubviewAdder>(object, [](const InterfaceClass& cls) { return cls.subviewAdder_ ? &cls.subviewAdder_ : nullptr; });
}

InterfaceClass::Object InterfaceClass::cast(const Object& object, std::type_index type) const
{
    Object current = object;
    for (const InterfaceClass* cls = this; cls; cls = cls->superclass_) {
        if (cls->type_ == type)
            return current;
        if (cls->superclass_)
            current = cls->toSuperclass_(current);
    }
    // nullptr when the type is neither this class nor any of its superclasses.
    return nullptr;
}

bool InterfaceClass::isKindOf(std::type_index type) const
{
    for (const InterfaceClass* cls = this; cls; cls = cls->superclass_) {
        if (cls->type_ == type)
            return true;
    }
    return false;
}

void InterfaceClass::awake(const Object& object) const
{
    std::vector<std::pair<const InterfaceClass*, Object>> chain;
    Object current = object;
    for (const InterfaceClass* cls = this; cls; cls = cls->superclass_) {
        chain.emplace_back(cls, current);
        if (cls->superclass_)
            current = cls->toSuperclass_(current);
    }
    // Going in reverse calls didConnect from the root class down to this one, each hook getting
    // the pointer in its own class's form.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it->first->didConnect_)
            it->first->didConnect_(it->second);
    }
    // Only the first awake hook found from the most derived class runs; the return stops
    // superclass hooks from running as well.
    for (auto& [cls, instance] : chain) {
        if (cls->awake_) {
            cls->awake_(instance);
            return;
        }
    }
}

void InterfaceClass::setSuperclass(const InterfaceClass* superclass, std::function<Object(const Object&)> toSuperclass)
{
    superclass_ = superclass;
    toSuperclass_ = std::move(toSuperclass);
}

}  // namespace shell
