#pragma once

namespace shell {
class InterfaceRegistry;
}

// Makes the application's own classes known to interface files: the
// delegate with its outlets "window" and "viewController", and the sound
// board controller with its 24 sound actions ("bSound:" ... "t6Sound:") and
// "showAlert:".
void registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry&);
