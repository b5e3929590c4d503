/*
 * Tests the interface loader, which builds an object graph from a JSON document by looking up
 * classes by name in an InterfaceRegistry. It sets properties, nests subviews, connects outlets
 * and actions, and then notifies controllers. The fixture registers the platform classes plus a
 * recording controller with one outlet and one action, and its load helper parses the JSON and
 * loads it under the name "Test.json". The tests check the order of view loading and awakening,
 * that actions hold their targets weakly, and that each fault has its own code and a message
 * naming file and object. They also cover resolving images from the main bundle, failures to read
 * or parse a file, and how shared-registry names reach the process-wide ClassRegistry.
 */
#include "json/JSONDeserializer.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/core/Bundle.h"
#include "platform/gfx/Image.h"
#include "shell/InterfaceLoader.h"
#include "shell/InterfaceRegistry.h"
#include "shell/PlatformInterfaceClasses.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace platform;
using shell::InterfaceLoader;
using shell::InterfaceRegistry;

namespace {

// A controller that records what the loader did to it, and when.
class RecordingController : public ViewController {
public:
    // Records the subview count at load time, so the test can tell whether the subviews were
    // attached before viewDidLoad ran.
    void viewDidLoad() override { events.push_back("viewDidLoad subviews=" + std::to_string(view()->subviews().size())); }
    // Records whether the partner outlet was already connected when the controller awoke.
    void awakeFromNib() { events.push_back(std::string("awakeFromNib partner=") + (partner ? "set" : "unset")); }
    void press() { events.push_back("press"); }

    std::shared_ptr<Window> partner;
    std::vector<std::string> events;
};

class InterfaceLoaderTest : public ::testing::Test {
protected:
    InterfaceLoaderTest()
    {
        // The platform classes come first, so documents can name View, Window, Button, Label,
        // ImageView and the rest.
        shell::registerPlatformInterfaceClasses(registry);
        // Registered as a ViewController subclass, so it inherits the "view" outlet. "partner"
        // accepts only a Window, which the WrongType case relies on, and "press:" is the only
        // action this class answers.
        registry.add<RecordingController, ViewController>("RecordingController")
            .outlet<Window>("partner", [](RecordingController& c, std::shared_ptr<Window> w) { c.partner = std::move(w); })
            .action("press:", [](RecordingController& c) { c.press(); });
    }

    // This uses EXPECT rather than ASSERT because gtest's ASSERT cannot return from a function
    // with a value. On a parse failure an empty Value is loaded, so the loader reports its own
    // error.
    platform::ErrorOr<shell::LoadedInterface> load(std::string_view json)
    {
        auto document = JSONDeserializer::deserializer().deserializeAsDictionary(json);
        EXPECT_TRUE(document.has_value()) << json;
        return InterfaceLoader(registry).load(document.value_or(Value()), "Test.json");
    }

    InterfaceRegistry registry;
};

// The controller's view outlet holds an inline object, "root", rather than an id. Root's subviews
// mix an inline button with an action, an anonymous label and the id string "banner", which names
// a top-level object. "window" is defined after the outlet that names it, which tests forward
// references.
constexpr std::string_view board = R"({
  "objects": [
    {"id": "controller", "class": "RecordingController",
     "outlets": {"partner": "window", "view": {
        "id": "root", "class": "View", "properties": {"frame": [0, 20, 320, 460], "backgroundColor": "#102030"},
        "subviews": [
          {"id": "button", "class": "Button", "properties": {"frame": [10, 10, 100, 40], "title": "Yeah"},
           "actions": [{"action": "press:", "target": "controller"}]},
          {"class": "Label", "properties": {"text": "hello", "textAlignment": "center", "hidden": true}},
          "banner"
        ]}}},
    {"id": "window", "class": "Window"},
    {"id": "banner", "class": "View", "properties": {"frame": [0, 412, 320, 48], "hidden": true}}
  ]
})";

}  // namespace

TEST_F(InterfaceLoaderTest, MakesConnectsAndAwakensTheObjects)
{
    auto loaded = load(board);
    ASSERT_FALSE(loaded.isError()) << loaded.error().description();
    // Only the three entries of "objects" count as top-level; the inline root, button and label do
    // not.
    EXPECT_EQ(loaded->topLevelObjects.size(), 3u);

    auto controller = loaded->object<RecordingController>("controller");
    auto root = loaded->object<View>("root");
    auto button = loaded->object<Button>("button");
    auto banner = loaded->object<View>("banner");
    ASSERT_TRUE(controller && root && button && banner);
    // The outlet named "window" before that object appeared in the array, yet it resolves, so ids
    // are looked up once every object exists.
    EXPECT_EQ(controller->partner, loaded->object<Window>("window"));
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(controller->view(), root);
    // A frame property is given as [x, y, width, height].
    EXPECT_EQ(root->frame(), Rect(0, 20, 320, 460));
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], button);
    // Index 2 is the top-level banner, put into the tree by its id string.
    EXPECT_EQ(root->subviews()[2], banner);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(button->currentTitle(), "Yeah");
    // The view is loaded with everything in it, then the controller awakes.
    EXPECT_EQ(controller->events, (std::vector<std::string> { "viewDidLoad subviews=3", "awakeFromNib partner=set" }));

    // Only TouchUpInside is connected, because the action names no "event". The TouchDown send
    // adds nothing, so there are three events: the two lifecycle ones and a single press.
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    button->sendActionsForControlEvents(ControlEvent::TouchDown);
    EXPECT_EQ(controller->events.back(), "press");
    EXPECT_EQ(controller->events.size(), 3u);
}

TEST_F(InterfaceLoaderTest, ActionsDoNotKeepTheirTargetAlive)
{
    // The controller is first in "objects", so it is topLevelObjects' first entry, which is erased
    // below.
    auto loaded = load(R"({"objects": [
        {"id": "c", "class": "RecordingController"},
        {"id": "b", "class": "Button", "actions": [{"action": "press:", "target": "c"}]}]})");
    ASSERT_FALSE(loaded.isError()) << loaded.error().description();
    auto button = loaded->object<Button>("b");
    std::weak_ptr<RecordingController> controller = loaded->object<RecordingController>("c");
    // Dropping the controller from both of the loaded interface's tables removes its last owners
    // here. Its expiry shows that the button's action does not own it.
    loaded->objectsByID.erase("c");
    loaded->topLevelObjects.erase(loaded->topLevelObjects.begin());
    EXPECT_TRUE(controller.expired());
    // The action then fires with its target gone.
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

TEST_F(InterfaceLoaderTest, ErrorsNameTheFileTheObjectAndTheFault)
{
    // Each case gives a document, the loader error code it must yield, and the exact message.
    struct Case {
        const char* document;
        int code;
        const char* message;
    };
    // An object without an id is named by its array position, as in "objects[1]". The messages
    // follow the form "file: object "id" (Class): fault"; errors in the document itself leave out
    // the object part.
    const Case cases[] = {
        { R"({"objects": [{"id": "x", "class": "Nope"}]})", InterfaceLoader::UnknownClass,
          "Test.json: object \"x\" (Nope): unknown class \"Nope\"" },
        { R"({"objects": [{"class": "View"}, {"class": "Nope"}]})", InterfaceLoader::UnknownClass,
          "Test.json: object objects[1] (Nope): unknown class \"Nope\"" },
        { R"({"objects": [{"id": "c", "class": "RecordingController", "outlets": {"friend": "c"}}]})", InterfaceLoader::UnknownOutlet,
          "Test.json: object \"c\" (RecordingController): unknown outlet \"friend\"" },
        { R"({"objects": [{"id": "c", "class": "RecordingController"},
                          {"id": "b", "class": "Button", "actions": [{"action": "zSound:", "target": "c"}]}]})", InterfaceLoader::UnknownAction,
          "Test.json: object \"b\" (Button): unknown action \"zSound:\" of \"c\" (RecordingController)" },
        { R"({"objects": [{"id": "v", "class": "View", "properties": {"colour": "#ffffff"}}]})", InterfaceLoader::UnknownProperty,
          "Test.json: object \"v\" (View): unknown property \"colour\"" },
        { R"({"objects": [{"id": "v", "class": "View", "properties": {"frame": [0, 0, 10]}}]})", InterfaceLoader::BadPropertyValue,
          "Test.json: object \"v\" (View): property \"frame\": expected [x, y, width, height]" },
        { R"({"objects": [{"id": "c", "class": "RecordingController", "outlets": {"partner": "w"}}]})", InterfaceLoader::UnknownObject,
          "Test.json: object \"c\" (RecordingController): outlet \"partner\" names no object \"w\"" },
        { R"({"objects": [{"id": "c", "class": "RecordingController", "outlets": {"partner": "v"}}, {"id": "v", "class": "View"}]})", InterfaceLoader::WrongType,
          "Test.json: object \"c\" (RecordingController): outlet \"partner\" wants a Window, not \"v\" (View)" },
        { R"({"objects": [{"id": "v", "class": "View"}, {"id": "v", "class": "View"}]})", InterfaceLoader::DuplicateID,
          "Test.json: object \"v\" (View): the id is used twice" },
        { R"({"objects": [{"id": "c", "class": "RecordingController"}, {"id": "b", "class": "Button", "actions": [{"action": "press:", "target": "c", "event": "wiggle"}]}]})",
          InterfaceLoader::BadPropertyValue, "Test.json: object \"b\" (Button): unknown control event \"wiggle\"" },
        { R"({"objects": [{"id": "c", "class": "RecordingController", "subviews": [{"class": "View"}]}]})", InterfaceLoader::WrongType,
          "Test.json: object \"c\" (RecordingController): a RecordingController has no subviews" },
        { R"({"objects": {}})", InterfaceLoader::Malformed, "Test.json: \"objects\" is missing or not an array" },
        { R"({"objects": [], "applicationDelegate": "d"})", InterfaceLoader::UnknownObject, "Test.json: \"applicationDelegate\" names no object" },
    };
    for (const auto& c : cases) {
        auto loaded = load(c.document);
        ASSERT_TRUE(loaded.isError()) << c.document;
        // Every case must come from the loader's own error domain, not from the JSON reader.
        EXPECT_EQ(loaded.error().domain(), InterfaceLoader::errorDomain);
        EXPECT_EQ(loaded.error().code(), c.code) << c.document;
        EXPECT_EQ(loaded.error().localizedDescription(), c.message) << c.document;
    }
}

TEST_F(InterfaceLoaderTest, ImagesComeFromTheMainBundle)
{
    // A bundle directory holding one PNG 8 pixels wide.
    testing_support::TemporaryDirectory bundle;
    auto png = Image::filled(8, 6, Color(1, 0, 0, 1), 2)->encodePNG();
    ASSERT_FALSE(png.isError());
    ASSERT_FALSE(FileManager::writeAtomically(bundle.file("dot.png"), std::span<const uint8_t>(png.value())).isError());
    // The previous main bundle path is kept so that it can be put back at the end.
    std::string previous = Bundle::main().bundlePath();
    Bundle::setMainBundlePath(bundle.path());

    // "dot.png" and the bare "dot" both find the same file, so the extension may be left out.
    // CustomButton is loaded as a kind of Button.
    auto loaded = load(R"({"objects": [{"id": "i", "class": "ImageView", "properties": {"image": "dot.png"}},
                                       {"id": "b", "class": "CustomButton", "properties": {"image": "dot"}}]})");
    ASSERT_FALSE(loaded.isError()) << loaded.error().description();
    auto image = loaded->object<ImageView>("i")->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_TRUE(loaded->object<Button>("b")->imageForState(ControlState::Normal));

    auto missing = load(R"({"objects": [{"id": "i", "class": "ImageView", "properties": {"image": "nowhere.png"}}]})");
    ASSERT_TRUE(missing.isError());
    // A missing image is a property error naming the image and its lookup among the resources.
    EXPECT_EQ(missing.error().localizedDescription(), "Test.json: object \"i\" (ImageView): property \"image\": no image \"nowhere.png\" among the resources");
    Bundle::setMainBundlePath(previous);
}

TEST_F(InterfaceLoaderTest, FileErrorsNameTheFile)
{
    testing_support::TemporaryDirectory directory;
    // An absent file gives Unreadable. rfind with position 0 tests only the prefix, since more
    // detail follows it.
    auto missing = InterfaceLoader(registry).loadFile(directory.file("Missing.json"));
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().code(), InterfaceLoader::Unreadable);
    EXPECT_EQ(missing.error().localizedDescription().rfind("Missing.json: cannot be read", 0), 0u) << missing.error().localizedDescription();

    // Truncated JSON gives Malformed rather than Unreadable, so the two failures stay apart.
    ASSERT_FALSE(FileManager::writeAtomically(directory.file("Broken.json"), std::string_view("{\"objects\": [")).isError());
    auto broken = InterfaceLoader(registry).loadFile(directory.file("Broken.json"));
    ASSERT_TRUE(broken.isError());
    EXPECT_EQ(broken.error().code(), InterfaceLoader::Malformed);
    EXPECT_EQ(broken.error().localizedDescription().rfind("Broken.json: not a JSON dictionary", 0), 0u) << broken.error().localizedDescription();
}

// The shared table's names are the process's class names; a test's own
// table keeps its names to itself.
TEST_F(InterfaceLoaderTest, SharedClassesAreKnownToTheProcessByName)
{
    // The fixture's own registry added "RecordingController" but left the process-wide name table
    // untouched. Adding to the shared registry registers the name there, and that registration
    // lasts for the rest of the process.
    auto& names = ClassRegistry::shared();
    EXPECT_FALSE(names.isRegistered("RecordingController"));
    InterfaceRegistry::shared().add<RecordingController, ViewController>("SharedRecordingController");
    for (const char* name : {"View", "Window", "ViewController", "Button", "SharedRecordingController"})
        EXPECT_TRUE(names.isRegistered(name)) << name;
    EXPECT_FALSE(names.isRegistered("MediationBannerView"));
}
