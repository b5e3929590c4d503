#pragma once

#include "platform/core/ErrorOr.h"
#include "shell/InterfaceLoader.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ApplicationDelegate;
class Bundle;
}

namespace shell {

class InterfaceRegistry;

// One launch of the application: the main interface file loaded, its
// delegate given to the shared application, launching finished. The
// session owns the interface file's top-level objects; ending it lets them
// go (the delegate first takes its controller and window with it).
class ApplicationSession {
public:
    // Info key naming the main interface file (without ".json").
    static constexpr const char* mainInterfaceKey = "TWMainInterfaceFile";
    static constexpr const char* defaultMainInterface = "MainWindow";

    // `delegateClassName`, when given, names a registered class to make the
    // delegate from instead of the file's "applicationDelegate".
    static platform::ErrorOr<std::unique_ptr<ApplicationSession>> launch(const std::string& interfacePath, const InterfaceRegistry&,
        const std::optional<std::string>& delegateClassName = std::nullopt);
    // The main bundle's interface file, by its Info key.
    static std::optional<std::string> mainInterfacePath(const platform::Bundle&);

    ~ApplicationSession();
    ApplicationSession(const ApplicationSession&) = delete;
    ApplicationSession& operator=(const ApplicationSession&) = delete;

    const LoadedInterface& interface() const { return interface_; }
    const std::shared_ptr<platform::ApplicationDelegate>& delegate() const { return delegate_; }

private:
    ApplicationSession(LoadedInterface, std::shared_ptr<platform::ApplicationDelegate>);

    LoadedInterface interface_;
    std::shared_ptr<platform::ApplicationDelegate> delegate_;
};

}  // namespace shell
