#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/Value.h"
#include "shell/InterfaceClass.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class InterfaceRegistry;

// What an interface file made: its top-level objects (owned here, in file
// order) and every object that has an id.
struct LoadedInterface {
    struct Entry {
        InterfaceClass::Object object;
        const InterfaceClass* cls = nullptr;
    };

    std::vector<InterfaceClass::Object> topLevelObjects;
    std::map<std::string, Entry> objectsByID;
    // The id named by "applicationDelegate", if any.
    std::string applicationDelegateID;

    template<typename T>
    std::shared_ptr<T> object(const std::string& id) const
    {
        auto it = objectsByID.find(id);
        if (it == objectsByID.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second.cls->cast(it->second.object, typeid(T)));
    }
};

// Reads an interface file: a JSON dictionary
//   { "applicationDelegate": ID, "objects": [ OBJECT, ... ] }
// where an OBJECT is
//   { "id": ID, "class": NAME, "properties": { NAME: VALUE },
//     "outlets": { NAME: ID or OBJECT }, "subviews": [ ID or OBJECT ],
//     "actions": [ { "action": "bSound:", "target": ID, "event": "touchUpInside" } ] }
// Objects are made and given their properties first, then connected
// (outlets, subviews, actions), then sent awakeFromNib in file order.
// Anything the registry does not know fails the whole load with an error
// that names the file and the object.
class InterfaceLoader {
public:
    static constexpr const char* errorDomain = "InterfaceLoaderErrorDomain";
    enum ErrorCode {
        Unreadable = -1,
        Malformed = -2,
        UnknownClass = -3,
        UnknownProperty = -4,
        BadPropertyValue = -5,
        UnknownOutlet = -6,
        UnknownAction = -7,
        UnknownObject = -8,
        WrongType = -9,
        DuplicateID = -10,
        MissingOutlet = -11,
        Empty = -12,
    };

    explicit InterfaceLoader(const InterfaceRegistry& registry) : registry_(registry) {}

    platform::ErrorOr<LoadedInterface> loadFile(const std::string& path) const;
    // `fileName` only names the source in error messages.
    platform::ErrorOr<LoadedInterface> load(const platform::Value& document, const std::string& fileName) const;

private:
    const InterfaceRegistry& registry_;
};

}  // namespace shell
