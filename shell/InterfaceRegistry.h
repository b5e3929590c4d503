/*
 * Declares the registry of classes an interface file may name and the typed builder that describes
 * each class. add() wraps a C++ type T in an InterfaceClass with a maker, an optional superclass
 * cast and an automatic awake hook, inserts it, and returns a ClassBuilder. The builder's calls
 * register property setters, outlets, actions, an action connector, a subview adder and hooks.
 * Each registration adapts a typed function to the untyped Object handles the loader passes
 * around, by a static_cast to T.
 */
#pragma once

#include "shell/InterfaceClass.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

namespace shell {

// The classes an interface file may name, by name. The process-wide table is
// shared(): platform classes are registered on first use, the application
// adds its own before the interface file is read; its names are also entered
// in platform::ClassRegistry, the process's one list of class names. Tests
// make their own tables, which stay private.
class InterfaceRegistry {
public:
    template<typename T>
    class ClassBuilder;

    InterfaceRegistry() = default;
    InterfaceRegistry(const InterfaceRegistry&) = delete;
    InterfaceRegistry& operator=(const InterfaceRegistry&) = delete;

    // With the platform's classes (View, Window, ViewController, controls).
    static InterfaceRegistry& shared();

    const InterfaceClass* find(const std::string& name) const;
    const InterfaceClass* find(std::type_index type) const;

    // T must be default-constructible through `make` (or std::make_shared).
    // Super, when given, must already be registered.
    template<typename T, typename Super = void>
    ClassBuilder<T> add(const std::string& name, std::function<std::shared_ptr<T>()> make = nullptr);

private:
    InterfaceClass& insert(std::unique_ptr<InterfaceClass>);

    // Owns every class; pointers in byType_ and those handed to callers point into these entries,
    // and re-adding a name frees the class it replaces.
    std::map<std::string, std::unique_ptr<InterfaceClass>> classes_;
    // Maps a C++ type to one class serving it, used for casts and for outlet type names.
    std::map<std::type_index, InterfaceClass*> byType_;
    // Set only by shared(), so privately made tables never touch platform::ClassRegistry.
    bool publishesClassNames_ = false;
};

// Holds references to the registry and the class, so a builder must not outlive them; every
// registration casts the untyped handle straight to T, relying on it holding a T.
template<typename T>
class InterfaceRegistry::ClassBuilder {
public:
    ClassBuilder(InterfaceRegistry& registry, InterfaceClass& cls) : registry_(registry), class_(cls) {}

    ClassBuilder& property(const std::string& name, std::function<platform::ErrorOrVoid(T&, const platform::Value&)> set)
    {
        class_.addProperty(name, [set = std::move(set)](const InterfaceClass::Object& object, const platform::Value& value) {
            return set(*static_cast<T*>(object.get()), value);
        });
        return *this;
    }

    template<typename V>
    ClassBuilder& outlet(const std::string& name, std::function<void(T&, std::shared_ptr<V>)> set)
    {
        // The type name is fixed when the outlet is added, so it is the registered name only if V
        // was registered by then.
        class_.addOutlet(name, InterfaceClass::Outlet { typeid(V), typeName<V>(), [set = std::move(set)](const InterfaceClass::Object& owner, const InterfaceClass::Object& value) {
            set(*static_cast<T*>(owner.get()), std::static_pointer_cast<V>(value));
        } });
        return *this;
    }

    ClassBuilder& action(const std::string& name, std::function<void(T&)> perform)
    {
        class_.addAction(name, [perform = std::move(perform)](const InterfaceClass::Object& target) {
            perform(*static_cast<T*>(target.get()));
        });
        return *this;
    }

    ClassBuilder& actionConnector(std::function<platform::ErrorOrVoid(T&, const std::string& event, std::function<void()>)> connect)
    {
        class_.setActionConnector([connect = std::move(connect)](const InterfaceClass::Object& sender, const std::string& event, std::function<void()> fire) {
            return connect(*static_cast<T*>(sender.get()), event, std::move(fire));
        });
        return *this;
    }

    // `add` receives the subview as the type V it declares.
    template<typename V>
    ClassBuilder& subviews(std::function<void(T&, std::shared_ptr<V>)> add)
    {
        // The subview is cast through its own class to V, and a failed cast returns an error
        // instead of reaching add.
        class_.setSubviewAdder([add = std::move(add)](const InterfaceClass::Object& view, const InterfaceClass::Object& subview, const InterfaceClass& subviewClass) -> platform::ErrorOrVoid {
            auto cast = subviewClass.cast(subview, typeid(V));
            if (!cast)
                return platform::Error("InterfaceLoaderErrorDomain", -1, "a " + subviewClass.name() + " cannot be a subview");
            add(*static_cast<T*>(view.get()), std::static_pointer_cast<V>(cast));
            return {};
        });
        return *this;
    }

    ClassBuilder& didConnect(std::function<void(T&)> hook)
    {
        class_.setDidConnect([hook = std::move(hook)](const InterfaceClass::Object& object) { hook(*static_cast<T*>(object.get())); });
        return *this;
    }

    ClassBuilder& awake(std::function<void(T&)> awake)
    {
        class_.setAwake([awake = std::move(awake)](const InterfaceClass::Object& object) { awake(*static_cast<T*>(object.get())); });
        return *this;
    }

private:
    template<typename V>
    std::string typeName() const
    {
        // Prefers the registered name, such as View, over typeid's implementation-defined name.
        if (auto* cls = registry_.find(typeid(V)))
            return cls->name();
        return typeid(V).name();
    }

    InterfaceRegistry& registry_;
    InterfaceClass& class_;
};

// When T is default-constructible and make is empty, std::make_shared is used; otherwise the
// caller must supply make.
template<typename T, typename Super>
InterfaceRegistry::ClassBuilder<T> InterfaceRegistry::add(const std::string& name, std::function<std::shared_ptr<T>()> make)
{
    if constexpr (std::is_default_constructible_v<T>) {
        if (!make)
            make = [] { return std::make_shared<T>(); };
    }
    auto cls = std::make_unique<InterfaceClass>(name, typeid(T), [make = std::move(make)]() -> InterfaceClass::Object { return make(); });
    if constexpr (!std::is_void_v<Super>) {
        static_assert(std::is_base_of_v<Super, T>);
        // find(typeid(Super)) only yields the base class when Super was registered earlier, hence
        // the precondition.
        cls->setSuperclass(find(typeid(Super)), [](const InterfaceClass::Object& object) -> InterfaceClass::Object {
            // Aliasing keeps the ownership of the whole object.
            return std::shared_ptr<void>(object, static_cast<Super*>(static_cast<T*>(object.get())));
        });
    }
    auto& inserted = insert(std::move(cls));
    // Any T with an awakeFromNib() member gets an awake hook without a call to the builder.
    if constexpr (requires(T& t) { t.awakeFromNib(); })
        inserted.setAwake([](const InterfaceClass::Object& object) { static_cast<T*>(object.get())->awakeFromNib(); });
    return ClassBuilder<T>(*this, inserted);
}

}  // namespace shell
