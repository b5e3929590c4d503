#include "app/Classes/TarnwickSBInterfaceClasses.h"
#include "shell/ApplicationMain.h"
#include "shell/InterfaceRegistry.h"

#include <optional>

int main(int argc, char* argv[])
{
    // The interface file names the application's classes; they must be known first.
    registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry::shared());
    // No application class and no delegate class: the delegate comes from the main interface file.
    return shell::ApplicationMain(argc, argv, std::nullopt, std::nullopt);
}
