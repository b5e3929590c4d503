/*
 * Gathers device facts once, from uname, DMI and the machine id files. The unique identifier is an
 * HMAC of the machine id keyed by the bundle identifier. Without a machine id, a random value is
 * saved in the app container instead. The facts are computed on the first current() call and
 * cached, so later main-bundle changes do not alter them.
 */
#include "platform/core/Device.h"

#include "platform/core/AppContainer.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

namespace platform {

namespace {

std::string trimmed(std::string text)
{
    // Trailing newlines, carriage returns, spaces and tabs go, but only spaces and tabs are
    // removed from the front.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string hex(const unsigned char* bytes, size_t count)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // High nibble first, so byte 0xAB becomes "ab".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string readTrimmed(const std::string& path)
{
    auto text = FileManager::readFile(path, 4096);
    return text.isError() ? std::string() : trimmed(text.value());
}

// Without a machine id, a random identifier is made once and kept in the container.
std::string storedRandomIdentifier()
{
    std::string path = FileManager::appendingPathComponent(AppContainer::containerDirectory(), "device-identifier");
    std::string stored = readTrimmed(path);
    // Only a stored value of exactly 40 characters is reused; anything else is replaced by a fresh
    // one.
    if (stored.size() == 40)
        return stored;
    unsigned char bytes[20];
    // When the random source fails, the fallback is returned without being saved, so a later run
    // tries again.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string(40, '0');
    std::string identifier = hex(bytes, sizeof bytes);
    (void)FileManager::createDirectory(AppContainer::containerDirectory(), true);
    (void)FileManager::writeAtomically(path, identifier);
    return identifier;
}

}  // namespace

std::string Device::identifierFor(const std::string& machineId, const std::string& applicationIdentifier)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), applicationIdentifier.data(), static_cast<int>(applicationIdentifier.size()),
         reinterpret_cast<const unsigned char*>(machineId.data()), machineId.size(), digest, &length);
    // SHA-256 gives 32 bytes; keeping 20 yields the 40 hex digits the stored form also uses.
    return hex(digest, std::min<size_t>(length, 20));
}

std::string Device::numericVersion(const std::string& release)
{
    size_t end = 0;
    // Takes the leading run of digits and dots, then drops trailing dots: "6.1.-rc" gives "6.1",
    // and "rc1" gives "0".
    while (end < release.size() && (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.'))
        ++end;
    std::string version = release.substr(0, end);
    while (!version.empty() && version.back() == '.')
        version.pop_back();
    return version.empty() ? "0" : version;
}

const Device::Facts& Device::current()
{
    // Static initialization runs the lambda once, even with concurrent callers; the facts are
    // never freed.
    static const Facts* facts = [] {
        auto* f = new Facts;
        utsname names {};
        uname(&names);
        f->systemName = "Linux";
        f->systemVersion = numericVersion(names.release);
        f->machine = names.machine;
        f->name = names.nodename;
        f->model = readTrimmed("/sys/devices/virtual/dmi/id/product_name");
        // An unreadable or empty product name falls back to "Linux".
        if (f->model.empty())
            f->model = "Linux";
        std::string machineId = readTrimmed("/etc/machine-id");
        if (machineId.empty())
            machineId = readTrimmed("/var/lib/dbus/machine-id");
        // The identifier is keyed by the main bundle's identifier at first call, so that bundle
        // must be set before.
        std::string application = Bundle::main().bundleIdentifier().value_or("tarnwick");
        f->uniqueIdentifier = machineId.empty() ? storedRandomIdentifier() : identifierFor(machineId, application);
        return f;
    }();
    return *facts;
}

}  // namespace platform
