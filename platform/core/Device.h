#pragma once

#include <string>

namespace platform {

// Facts about the device the application runs on, from the running Linux
// system. The unique identifier is stable per machine and application but
// never reveals the machine's own identifier.
class Device {
public:
    struct Facts {
        std::string model;          // the hardware's product name, else "Linux"
        std::string systemName;     // "Linux"
        std::string systemVersion;  // the kernel release's numeric part, e.g. "6.1.0"
        std::string machine;        // uname's machine field, e.g. "x86_64"
        std::string name;           // the host name
        std::string uniqueIdentifier;
    };

    static const Facts& current();

    // HMAC-SHA256 of the machine id keyed by the application identifier,
    // as 40 lower-case hex digits.
    static std::string identifierFor(const std::string& machineId, const std::string& applicationIdentifier);
    // "6.1.0-13-amd64" -> "6.1.0"
    static std::string numericVersion(const std::string& release);
};

}  // namespace platform
