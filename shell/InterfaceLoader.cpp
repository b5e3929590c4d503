/*
 * Turns a parsed interface document into live objects in two passes over one LoadSession. make()
 * builds each described object depth-first, sets its properties, and records it by index in made_
 * and by id in byID_. Nested outlet and subview objects are remembered against their parent's
 * index. connect() then wires outlets, subviews and actions, resolving each reference either by id
 * or by the nested object written at that place. Only after every connection succeeds are ids
 * copied into the result and awake sent, so any error stops the load before awake and names the
 * file and, where known, the object.
 */
#include "shell/InterfaceLoader.h"

#include "json/JSONDeserializer.h"
#include "platform/core/FileManager.h"
#include "shell/InterfaceRegistry.h"

#include <filesystem>

namespace shell {

using platform::Error;
using platform::ErrorOr;
using platform::ErrorOrVoid;
using platform::Value;
using Object = InterfaceClass::Object;

namespace {

// One object as read from the file, with a name for error messages.
struct Made {
    // Null while the class is looked up, then the instance the class's make() produced.
    Object object;
    const InterfaceClass* cls = nullptr;
    // Points into the document given to run(); connect() rereads it, so that document must stay
    // alive for the whole run.
    const Value* description = nullptr;
    // The quoted id when there is one, else the path such as objects[2].outlets.view, followed by
    // the class name in parentheses when known.
    std::string label;
};

// The state of one load: everything made so far, by id and in file order.
class LoadSession {
public:
    LoadSession(const InterfaceRegistry& registry, std::string fileName)
        : registry_(registry), fileName_(std::move(fileName)) {}

    // The order matters: every object must exist before connect() resolves forward references, and
    // awake runs only once all connections are in place, so a load that fails sends awake to
    // nothing.
    ErrorOr<LoadedInterface> run(const Value& document)
    {
        if (!document.isDictionary())
            return fail(InterfaceLoader::Malformed, "the document is not a dictionary");
        const Value* objects = document.find("objects");
        if (!objects || !objects->isArray())
            return fail(InterfaceLoader::Malformed, "\"objects\" is missing or not an array");

        LoadedInterface result;
        // Only top-level entries are pushed to topLevelObjects; nested objects reach made_ through
        // recursion in make() but never this list.
        for (size_t i = 0; i < objects->size(); ++i) {
            auto made = make(objects->at(i), "objects[" + std::to_string(i) + "]");
            if (made.isError())
                return made.error();
            result.topLevelObjects.push_back(made.value());
        }
        // Connections may point forwards, so they wait until all exist.
        for (size_t i = 0; i < made_.size(); ++i) {
            if (auto connected = connect(i); connected.isError())
                return connected.error();
        }
        // The delegate is optional; when present it must be a string id already in byID_, so it
        // can never name an object that has no id.
        if (const Value* delegateID = document.find("applicationDelegate")) {
            if (!delegateID->isString() || !byID_.count(delegateID->string()))
                return fail(InterfaceLoader::UnknownObject, "\"applicationDelegate\" names no object");
            result.applicationDelegateID = delegateID->string();
        }
        // Only objects with an id are exposed here; each entry shares ownership of its object with
        // made_ and topLevelObjects.
        for (auto& [id, index] : byID_)
            result.objectsByID[id] = { made_[index].object, made_[index].cls };
        // made_ is in creation order: a parent comes before its nested outlets and subviews, and
        // those come before the parent's next sibling.
        for (auto& made : made_)
            made.cls->awake(made.object);
        return result;
    }

private:
    // Every message carries the file name as a prefix, for example "main.json: the document is not
    // a dictionary".
    Error fail(int code, const std::string& what) const { return Error(InterfaceLoader::errorDomain, code, fileName_ + ": " + what); }
    Error failIn(const Made& made, int code, const std::string& what) const
    {
        return fail(code, "object " + made.label + ": " + what);
    }

    // For id "ok" and class Button this gives "ok" (Button); with no id at path objects[1] and an
    // empty class name it gives just objects[1].
    static std::string labelFor(const Value& description, const std::string& path, const std::string& className)
    {
        std::string name = path;
        if (const Value* id = description.find("id"); id && id->isString())
            name = "\"" + id->string() + "\"";
        return className.empty() ? name : name + " (" + className + ")";
    }

    // Returns the object handle to the caller while the Made record goes into made_. Nested
    // objects are made only after the parent is pushed, so a parent's index is always lower than
    // its children's.
    ErrorOr<Object> make(const Value& description, const std::string& path)
    {
        if (!description.isDictionary())
            return fail(InterfaceLoader::Malformed, "object " + path + " is not a dictionary");
        const Value* className = description.find("class");
        if (!className || !className->isString())
            return fail(InterfaceLoader::Malformed, "object " + labelFor(description, path, {}) + " has no \"class\"");
        // The class is looked up before the check below so the label, and with it the error
        // message, names the class even when it is unknown.
        Made made { nullptr, registry_.find(className->string()), &description, labelFor(description, path, className->string()) };
        if (!made.cls)
            return failIn(made, InterfaceLoader::UnknownClass, "unknown class \"" + className->string() + "\"");
        made.object = made.cls->make();

        // The id is registered under made_.size(), the index this object takes when it is pushed
        // below; a duplicate fails and the first registration is kept.
        if (const Value* id = description.find("id")) {
            if (!id->isString() || id->asString().empty())
                return failIn(made, InterfaceLoader::Malformed, "\"id\" is not a non-empty string");
            if (!byID_.emplace(id->string(), made_.size()).second)
                return failIn(made, InterfaceLoader::DuplicateID, "the id is used twice");
        }
        if (const Value* properties = description.find("properties")) {
            if (!properties->isDictionary())
                return failIn(made, InterfaceLoader::Malformed, "\"properties\" is not a dictionary");
            for (auto& entry : properties->entries()) {
                std::string name = entry.key.string();
                // property() receives its own copy of the handle, and the setter is then applied
                // to that copy rather than to made.object.
                Object target = made.object;
                auto* setter = made.cls->property(name, target);
                if (!setter)
                    return failIn(made, InterfaceLoader::UnknownProperty, "unknown property \"" + name + "\"");
                // The setter's own message is wrapped with the property name and reported under
                // BadPropertyValue.
                if (auto set = (*setter)(target, entry.value); set.isError())
                    return failIn(made, InterfaceLoader::BadPropertyValue, "property \"" + name + "\": " + set.error().localizedDescription());
            }
        }
        // The handle and index are taken before made is moved into made_, since made must not be
        // used after the move.
        Object object = made.object;
        size_t index = made_.size();
        made_.push_back(std::move(made));

        // Nested objects are made now and connected with their parent later.
        if (const Value* outlets = description.find("outlets"); outlets && outlets->isDictionary()) {
            for (auto& entry : outlets->entries()) {
                if (entry.value.isDictionary()) {
                    auto nested = make(entry.value, path + ".outlets." + entry.key.string());
                    if (nested.isError())
                        return nested.error();
                    // Keyed by parent index and outlet name, so connect() can tell a nested object
                    // from an id written at the same place.
                    nestedOutlets_[{ index, entry.key.string() }] = nested.value();
                }
            }
        }
        if (const Value* subviews = description.find("subviews"); subviews && subviews->isArray()) {
            for (size_t i = 0; i < subviews->size(); ++i) {
                if (subviews->at(i).isDictionary()) {
                    auto nested = make(subviews->at(i), path + ".subviews[" + std::to_string(i) + "]");
                    if (nested.isError())
                        return nested.error();
                    // Keyed by parent index and position in the subviews array.
                    nestedSubviews_[{ index, i }] = nested.value();
                }
            }
        }
        return object;
    }

    // The object a reference names: an id, or an object nested at that place.
    ErrorOr<size_t> resolve(const Made& owner, const Value& reference, const Object* nested, const std::string& where)
    {
        if (nested) {
            for (size_t i = 0; i < made_.size(); ++i) {
                if (made_[i].object == *nested)
                    return i;
            }
        }
        if (!reference.isString())
            return failIn(owner, InterfaceLoader::Malformed, where + " is neither an id nor an object");
        auto it = byID_.find(reference.string());
        if (it == byID_.end())
            return failIn(owner, InterfaceLoader::UnknownObject, where + " names no object \"" + reference.string() + "\"");
        return it->second;
    }

    // Runs outlets, then the required-outlet check, then subviews, then actions, failing at the
    // first error; holding a Made reference is sound because made_ no longer grows in this pass.
    ErrorOrVoid connect(size_t index)
    {
        const Made& made = made_[index];
        const Value& description = *made.description;

        if (const Value* outlets = description.find("outlets")) {
            if (!outlets->isDictionary())
                return failIn(made, InterfaceLoader::Malformed, "\"outlets\" is not a dictionary");
            for (auto& entry : outlets->entries()) {
                std::string name = entry.key.string();
                Object owner = made.object;
                // As with properties, outlet() gets its own copy of the owner handle, and that
                // copy is what outlet->set receives.
                auto* outlet = made.cls->outlet(name, owner);
                if (!outlet)
                    return failIn(made, InterfaceLoader::UnknownOutlet, "unknown outlet \"" + name + "\"");
                auto nested = nestedOutlets_.find({ index, name });
                auto target = resolve(made, entry.value, nested == nestedOutlets_.end() ? nullptr : &nested->second, "outlet \"" + name + "\"");
                if (target.isError())
                    return target.error();
                const Made& value = made_[target.value()];
                // The target's own class casts its object to the outlet's declared type; a null
                // result means the object cannot serve as that type.
                Object cast = value.cls->cast(value.object, outlet->type);
                if (!cast)
                    return failIn(made, InterfaceLoader::WrongType, "outlet \"" + name + "\" wants a " + outlet->typeName + ", not " + value.label);
                outlet->set(owner, cast);
            }
        }
        // A required outlet only has to be named in the outlets dictionary; its value was already
        // resolved and type-checked above.
        for (const std::string& name : made.cls->requiredOutlets()) {
            const Value* outlets = description.find("outlets");
            if (!outlets || !outlets->contains(name))
                return failIn(made, InterfaceLoader::MissingOutlet, "the outlet \"" + name + "\" is not connected");
        }

        if (const Value* subviews = description.find("subviews")) {
            if (!subviews->isArray())
                return failIn(made, InterfaceLoader::Malformed, "\"subviews\" is not an array");
            Object view = made.object;
            auto* adder = made.cls->subviewAdder(view);
            // A class with no subview adder is still accepted when its subviews array is empty.
            if (!adder && subviews->size())
                return failIn(made, InterfaceLoader::WrongType, "a " + made.cls->name() + " has no subviews");
            for (size_t i = 0; i < subviews->size(); ++i) {
                auto nested = nestedSubviews_.find({ index, i });
                auto target = resolve(made, subviews->at(i), nested == nestedSubviews_.end() ? nullptr : &nested->second, "subview " + std::to_string(i));
                if (target.isError())
                    return target.error();
                const Made& subview = made_[target.value()];
                // The adder checks the subview's type itself and returns an error on mismatch,
                // which is rewrapped here as WrongType.
                if (auto added = (*adder)(view, subview.object, *subview.cls); added.isError())
                    return failIn(made, InterfaceLoader::WrongType, added.error().localizedDescription());
            }
        }

        if (const Value* actions = description.find("actions")) {
            if (!actions->isArray())
                return failIn(made, InterfaceLoader::Malformed, "\"actions\" is not an array");
            for (const Value& wiring : actions->elements()) {
                if (auto connected = connectAction(made, wiring); connected.isError())
                    return connected;
            }
        }
        return {};
    }

    // Resolves the target by id only, never by nested object, finds the named action on the
    // target's class, and hands a callback to the sender's action connector for the event, which
    // is touchUpInside when absent or not a string.
    ErrorOrVoid connectAction(const Made& sender, const Value& wiring)
    {
        const Value* actionName = wiring.find("action");
        const Value* targetID = wiring.find("target");
        if (!actionName || !actionName->isString() || !targetID)
            return failIn(sender, InterfaceLoader::Malformed, "an action needs \"action\" and \"target\"");
        const Value* eventName = wiring.find("event");
        std::string event = eventName && eventName->isString() ? eventName->string() : "touchUpInside";

        auto targetIndex = resolve(sender, *targetID, nullptr, "the target of \"" + actionName->string() + "\"");
        if (targetIndex.isError())
            return targetIndex.error();
        const Made& target = made_[targetIndex.value()];
        Object receiver = target.object;
        auto* action = target.cls->action(actionName->string(), receiver);
        if (!action)
            return failIn(sender, InterfaceLoader::UnknownAction, "unknown action \"" + actionName->string() + "\" of " + target.label);

        Object control = sender.object;
        auto* connector = sender.cls->actionConnector(control);
        if (!connector)
            return failIn(sender, InterfaceLoader::WrongType, "a " + sender.cls->name() + " sends no actions");
        // Controls never own their targets.
        std::weak_ptr<void> weakTarget = receiver;
        // The action function is copied into the lambda; once the target has been destroyed,
        // firing does nothing.
        auto fire = [weakTarget, perform = *action] {
            if (auto strong = weakTarget.lock())
                perform(strong);
        };
        if (auto connected = (*connector)(control, event, std::move(fire)); connected.isError())
            return failIn(sender, InterfaceLoader::BadPropertyValue, connected.error().localizedDescription());
        return {};
    }

    const InterfaceRegistry& registry_;
    std::string fileName_;
    // Every object made so far, in creation order; indices into it stay valid for the session.
    std::vector<Made> made_;
    // Maps an id to its object's index in made_.
    std::map<std::string, size_t> byID_;
    // Outlet objects written inline, keyed by owner index and outlet name.
    std::map<std::pair<size_t, std::string>, Object> nestedOutlets_;
    // Subview objects written inline, keyed by owner index and array position.
    std::map<std::pair<size_t, size_t>, Object> nestedSubviews_;
};

}  // namespace

// Only the last path component is used in messages. Whitespace-only content fails as Empty before
// parsing, and a parse failure or non-dictionary top level fails as Malformed with the parser's
// message.
ErrorOr<LoadedInterface> InterfaceLoader::loadFile(const std::string& path) const
{
    std::string fileName = std::filesystem::path(path).filename().string();
    auto contents = platform::FileManager::readFile(path);
    if (contents.isError())
        return Error(errorDomain, Unreadable, fileName + ": cannot be read: " + contents.error().localizedDescription());
    if (contents.value().find_first_not_of(" \t\r\n") == std::string::npos)
        return Error(errorDomain, Empty, fileName + ": the file is empty");
    Error parseError;
    auto document = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(contents.value()), &parseError);
    if (!document)
        return Error(errorDomain, Malformed, fileName + ": not a JSON dictionary: " + parseError.localizedDescription());
    return load(*document, fileName);
}

// A fresh LoadSession per call, so separate loads share no state beyond the registry.
ErrorOr<LoadedInterface> InterfaceLoader::load(const Value& document, const std::string& fileName) const
{
    return LoadSession(registry_, fileName).run(document);
}

}  // namespace shell
