#pragma once

class AdwickStoreURLCleaner;

namespace platform {
class URL;
}

// Told the store address a cleaner settled on. The delegate asks the system
// to open it and then lets the cleaner go.
class AdwickStoreURLCleanerDelegate {
public:
    virtual ~AdwickStoreURLCleanerDelegate() = default;
    virtual void cleanerDidGenerateURL(AdwickStoreURLCleaner&, const platform::URL&) = 0;
};
