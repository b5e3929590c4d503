/*
 * Loads an interface file through the registry, picks the application delegate, hands it to the
 * shared application and finishes launching, returning a session that holds the loaded interface
 * and the delegate. The delegate comes from a registered class named by the caller when one is
 * given, else from the file's applicationDelegate entry, else it stays null. Destroying the
 * session detaches the delegate from the application before releasing it and then the file's
 * objects.
 */
#include "shell/ApplicationSession.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "shell/InterfaceRegistry.h"

namespace shell {

using platform::Error;

platform::ErrorOr<std::unique_ptr<ApplicationSession>> ApplicationSession::launch(const std::string& interfacePath,
    const InterfaceRegistry& registry, const std::optional<std::string>& delegateClassName)
{
    auto loaded = InterfaceLoader(registry).loadFile(interfacePath);
    if (loaded.isError())
        return loaded.error();

    std::shared_ptr<platform::ApplicationDelegate> delegate;
    if (delegateClassName) {
        const InterfaceClass* cls = registry.find(*delegateClassName);
        // An unregistered name and a class that is not a kind of application delegate both fail as
        // UnknownClass.
        if (!cls || !cls->isKindOf(typeid(platform::ApplicationDelegate)))
            return Error(InterfaceLoader::errorDomain, InterfaceLoader::UnknownClass, "no application delegate class \"" + *delegateClassName + "\"");
        auto object = cls->make();
        delegate = std::static_pointer_cast<platform::ApplicationDelegate>(cls->cast(object, typeid(platform::ApplicationDelegate)));
    } else if (!loaded->applicationDelegateID.empty()) {
        // object<> gives null when the object with that ID is not an application delegate, which
        // fails as WrongType.
        delegate = loaded->object<platform::ApplicationDelegate>(loaded->applicationDelegateID);
        if (!delegate)
            return Error(InterfaceLoader::errorDomain, InterfaceLoader::WrongType, "\"" + loaded->applicationDelegateID + "\" is not an application delegate");
    }

    std::unique_ptr<ApplicationSession> session(new ApplicationSession(std::move(loaded.value()), delegate));
    auto& application = platform::Application::shared();
    application.setDelegate(delegate);
    application.finishLaunching();
    return session;
}

std::optional<std::string> ApplicationSession::mainInterfacePath(const platform::Bundle& bundle)
{
    // Without the Info key the default is used, so the lookup becomes
    // pathForResource("MainWindow", "json").
    std::string name = bundle.stringForInfoKey(mainInterfaceKey).value_or(defaultMainInterface);
    return bundle.pathForResource(name, "json");
}

ApplicationSession::ApplicationSession(LoadedInterface interface, std::shared_ptr<platform::ApplicationDelegate> delegate)
    : interface_(std::move(interface)), delegate_(std::move(delegate))
{
}

ApplicationSession::~ApplicationSession()
{
    // The application lets go of its reference first, so the reset below drops the session's with
    // the application no longer holding one.
    platform::Application::shared().setDelegate({});
    delegate_.reset();
    // Top-level objects go in file order, the delegate (usually first) with them.
    interface_.objectsByID.clear();
    for (auto& object : interface_.topLevelObjects)
        object.reset();
}

}  // namespace shell
