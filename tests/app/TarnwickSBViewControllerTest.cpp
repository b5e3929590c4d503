/*
 * Tests the sound board in-process through the shared Application. The fixture resets the
 * Application, launches a session from MainWindow.json and runs the main loop until idle, and
 * TearDown drops the session and resets again. Button tests send touches to a button's screen
 * centre, advance the manual clock and compare the captured mix with decoded clips frame by frame.
 * Other tests cover the about alert and reference renders, registering and releasing sounds,
 * refusing an interface file that lacks a delegate outlet, and loading odd or incomplete bundles.
 * Tests that move the main bundle path set it back to the resources path before they end.
 */
#include "AppTestEnvironment.h"
#include "ReferenceImages.h"

#include "app/Classes/TarnwickSBAppDelegate.h"
#include "app/Classes/TarnwickSBViewController.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "platform/audio/SystemSoundService.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/Button.h"
#include "shell/ApplicationSession.h"
#include "shell/HeadlessRunner.h"
#include "shell/InterfaceRegistry.h"
#include "TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

using namespace platform;
using apptest::manualClock;

namespace {

// Long enough for any clip to end: they are all under 1.5 s.
constexpr double clipRoom = 2.0;

class SoundBoardTest : public ::testing::Test {
protected:
    // resetForTesting clears what an earlier test left in the shared Application, and runUntilIdle
    // lets the launch work queued on the main loop finish before the test body runs.
    void SetUp() override
    {
        Application::shared().resetForTesting();
        auto session = shell::ApplicationSession::launch(apptest::resourcesPath() + "/MainWindow.json", shell::InterfaceRegistry::shared());
        ASSERT_FALSE(session.isError()) << session.error().description();
        session_ = std::move(session.value());
        RunLoop::main().runUntilIdle();
    }
    void TearDown() override
    {
        // The session is dropped before the reset, and the loop runs again so nothing this test
        // queued is left for the next one.
        session_.reset();
        Application::shared().resetForTesting();
        RunLoop::main().runUntilIdle();
    }

    // Looked up by the id "soundBoard" in the launched interface on every call.
    std::shared_ptr<TarnwickSBViewController> board() const { return session_->interface().object<TarnwickSBViewController>("soundBoard"); }

    // A finger down and up on the button's centre, through the application.
    void tapButton(const std::string& id)
    {
        auto button = session_->interface().object<Button>(id);
        ASSERT_TRUE(button) << id;
        Rect bounds = button->bounds();
        // Bounds are in the button's own coordinates; transformToScreen maps their midpoint to the
        // screen point that handleTouch receives.
        Point centre = button->transformToScreen().apply(Point(bounds.midX(), bounds.midY()));
        Application::shared().handleTouch(TouchPhase::Began, centre);
        Application::shared().handleTouch(TouchPhase::Ended, centre);
    }

    std::unique_ptr<shell::ApplicationSession> session_;
};

std::string clipPath(const TarnwickSBViewController::Slot& slot)
{
    return apptest::resourcesPath() + "/" + slot.resourceName + "." + slot.resourceType;
}

}  // namespace

TEST_F(SoundBoardTest, LaunchingShowsTheBoardWithEverySoundRegistered)
{
    auto delegate = std::dynamic_pointer_cast<TarnwickSBAppDelegate>(session_->delegate());
    ASSERT_TRUE(delegate);
    ASSERT_EQ(delegate->viewController(), board());
    ASSERT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(board()->view()->superview(), delegate->window());

    std::set<SystemSoundID> ids;
    for (const auto& slot : TarnwickSBViewController::slots()) {
        // Slot holds pointers to members, so ->* reads this slot's own URL and sound fields from
        // the controller.
        const auto& url = board().get()->*slot.url;
        ASSERT_TRUE(url) << slot.name;
        EXPECT_EQ(url->scheme(), "file");
        EXPECT_EQ(std::filesystem::path(url->path()).filename(), std::string(slot.resourceName) + "." + slot.resourceType);
        ids.insert(board().get()->*slot.sound);
    }
    // A set size of 24 means 24 distinct IDs, and none of them may be 0.
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_FALSE(ids.count(0));
    // The named accessor b2NoteFileObject must return the same ID as the fifth entry of slots().
    EXPECT_EQ(board()->b2NoteFileObject(), board().get()->*TarnwickSBViewController::slots()[4].sound);

    // The banner's place: hidden, 320 x 48, at the bottom of the screen.
    auto banner = session_->interface().object<View>("bannerView");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    // A null target view gives screen coordinates. y 432 is 480 minus the banner's 48, so the
    // banner sits flush with the bottom of a 480-point screen.
    EXPECT_EQ(banner->convertRectToView(banner->bounds(), nullptr), Rect(0, 432, 320, 48));
}

TEST_F(SoundBoardTest, EveryButtonPlaysItsOwnClipFromThePressOn)
{
    std::vector<size_t> pressFrames;
    for (const auto& slot : TarnwickSBViewController::slots()) {
        // The frame counter is read before each tap, so clip i must start exactly at
        // pressFrames[i]; the 2 s advance keeps it clear of the next press.
        pressFrames.push_back(apptest::frameNow());
        tapButton(std::string(slot.name) + "Button");
        manualClock().advance(clipRoom);
    }
    auto played = apptest::playedAudio();
    for (size_t i = 0; i < TarnwickSBViewController::slotCount; ++i) {
        const auto& slot = TarnwickSBViewController::slots()[i];
        auto clip = apptest::decodedClip(clipPath(slot));
        ASSERT_FALSE(clip.empty());
        // The count must equal the clip length, which means every frame of the clip matched from
        // the press frame on.
        EXPECT_EQ(apptest::matchingFrames(played, pressFrames[i], clip), clip.size()) << slot.name;
        // Distinct clips: a match means this button's own clip played.
        EXPECT_GT(*std::max_element(clip.begin(), clip.end()), 0.05f) << slot.name;
        // Silence after the clip, up to the next press.
        for (size_t f = pressFrames[i] + clip.size(); f < pressFrames[i] + size_t(clipRoom * apptest::sampleRate); ++f)
            ASSERT_EQ(played[f], 0.0f) << slot.name << " frame " << f;
    }
}

TEST_F(SoundBoardTest, TwoQuickPressesOfOneButtonOverlap)
{
    size_t first = apptest::frameNow();
    tapButton("e5Button");
    // A 0.0625 s gap is far shorter than the clip, so the second press starts while the first is
    // still sounding.
    manualClock().advance(0.0625);
    size_t second = apptest::frameNow();
    tapButton("e5Button");
    manualClock().advance(clipRoom);
    auto played = apptest::playedAudio();
    auto clip = apptest::decodedClip(apptest::resourcesPath() + "/ok.wav");
    size_t gap = second - first;
    ASSERT_GT(clip.size(), gap);
    for (size_t i = 0; i < clip.size() + gap; ++i) {
        float a = i < clip.size() ? clip[i] : 0.0f;
        float b = i >= gap && i - gap < clip.size() ? clip[i - gap] : 0.0f;
        // Each frame is the two copies summed, the second shifted by gap frames, then passed
        // through Mixer::limit. A copy adds 0 outside its own span.
        ASSERT_FLOAT_EQ(played[first + i], Mixer::limit(a + b)) << "frame " << i;
    }
}

TEST_F(SoundBoardTest, TheAboutAlertHasTheCreditsAndOneOkButton)
{
    tapButton("aboutButton");
    // Half a second of main loop lets the alert be presented before the windows are searched.
    RunLoop::main().runFor(0.5);
    std::shared_ptr<AlertView> alert;
    // Only the direct subviews of each window are searched, and the last AlertView found is kept.
    for (auto& window : Application::shared().windows()) {
        for (auto& view : window->subviews()) {
            if (auto found = std::dynamic_pointer_cast<AlertView>(view))
                alert = found;
        }
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "About");
    EXPECT_EQ(alert->message(), "Created by Ferrowin... Thanks to Halbrecht... Get my other apps including Plinkerdoo........ Have Fun");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_TRUE(testing_support::matchesReference(*Compositor(2).renderScreen(), "tests/app/reference", "about", 12));

    // "Ok" only takes the alert away.
    std::weak_ptr<AlertView> shown = alert;
    // Once the strong pointer is dropped, expired() after "Ok" shows the alert was released and
    // not just hidden.
    alert.reset();
    auto ok = shell::HeadlessRunner::locateButton("Ok");
    ASSERT_TRUE(ok);
    shell::HeadlessRunner::tap(*ok);
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(shown.expired());
    // Key status must return to the board's window once the alert is gone.
    EXPECT_TRUE(board()->view()->window()->isKeyWindow());
}

TEST_F(SoundBoardTest, TheBoardLooksRight)
{
    EXPECT_TRUE(testing_support::matchesReference(*Compositor(2).renderScreen(), "tests/app/reference", "board", 12));
}

TEST_F(SoundBoardTest, GoingAwayUnregistersEverySound)
{
    auto& service = SystemSoundService::shared();
    // A second load of the view replaces the sounds instead of leaking them.
    size_t registered = service.soundCount();
    board()->viewDidLoad();
    EXPECT_EQ(service.soundCount(), registered);

    // The IDs are copied out before the reset, because board() looks them up through session_.
    std::vector<SystemSoundID> ids;
    for (const auto& slot : TarnwickSBViewController::slots())
        ids.push_back(board().get()->*slot.sound);
    session_.reset();
    for (SystemSoundID id : ids)
        EXPECT_FALSE(service.hasSound(id));
}

// The delegate's code needs both outlets: a main interface file that leaves
// one out is refused at launch with its name, instead of crashing later.
TEST(SoundBoardLaunchTest, AnInterfaceFileWithoutADelegateOutletIsRefused)
{
    auto original = FileManager::readFile(apptest::resourcesPath() + "/MainWindow.json");
    ASSERT_FALSE(original.isError());
    auto document = JSONDeserializer::deserializer().deserializeAsDictionary(original.value());
    ASSERT_TRUE(document);
    // Each pass drops one outlet from the first object, which must be appDelegate. document itself
    // is never reassigned, so the second pass starts from the full file and lacks only
    // viewController.
    for (std::string outlet : {"window", "viewController"}) {
        std::vector<Value> objects(document->find("objects")->elements().begin(), document->find("objects")->elements().end());
        ASSERT_EQ(objects[0].find("id")->string(), "appDelegate");
        objects[0] = objects[0].with("outlets", objects[0].find("outlets")->with(outlet, std::nullopt));
        std::string text = JSONSerializer::serializer().serializeObject(document->with("objects", Value::array(objects)));
        testing_support::TemporaryDirectory directory;
        ASSERT_FALSE(FileManager::writeAtomically(directory.file("MainWindow.json"), text).isError());
        // The reset before and after each attempt keeps a refused launch from leaving anything in
        // the shared Application for the next pass.
        Application::shared().resetForTesting();
        auto session = shell::ApplicationSession::launch(directory.file("MainWindow.json"), shell::InterfaceRegistry::shared());
        ASSERT_TRUE(session.isError()) << outlet;
        EXPECT_NE(session.error().localizedDescription().find("the outlet \"" + outlet + "\" is not connected"), std::string::npos)
            << session.error().localizedDescription();
        Application::shared().resetForTesting();
    }
    // Made in code with nothing connected, the delegate finishes launching
    // without a crash.
    auto delegate = std::make_shared<TarnwickSBAppDelegate>();
    // The first call runs with no window set and the second after setWindow; the window given for
    // the second call must become key.
    delegate->applicationDidFinishLaunching(Application::shared());
    delegate->setWindow(Window::create({0, 0, 320, 480}));
    delegate->applicationDidFinishLaunching(Application::shared());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    Application::shared().resetForTesting();
}

// A bundle given by a relative path, in a folder whose name holds bytes a
// URL must escape: every clip still loads.
TEST(SoundBoardBundleTest, RelativeAndOddlyNamedBundlePathsLoadEveryClip)
{
    testing_support::TemporaryDirectory parent;
    // A space, '?', '#' and '%', plus a two-byte UTF-8 letter, all of which a file URL path must
    // percent-escape.
    const std::string name = "board ?#%\xC3\xA9";
    std::filesystem::create_directory(parent.file(name));
    // Symlinks to every resource make the odd-named folder a complete bundle.
    for (auto& entry : std::filesystem::directory_iterator(apptest::resourcesPath()))
        std::filesystem::create_symlink(entry.path(), parent.file(name) + "/" + entry.path().filename().string());
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(parent.path());
    // The path is given relative to parent, and the working directory is restored before any clip
    // loads. Loading therefore succeeds only if the relative path was resolved when it was set.
    Bundle::setMainBundlePath(name);
    std::filesystem::current_path(previous);

    auto controller = std::make_shared<TarnwickSBViewController>();
    // Asking for the view loads it, after which every slot's sound must be nonzero.
    controller->view();
    for (const auto& slot : TarnwickSBViewController::slots())
        EXPECT_NE(controller.get()->*slot.sound, 0u) << slot.name;
    Bundle::setMainBundlePath(apptest::resourcesPath());
}

// A bundle whose clip for b3 is missing, or stored with the wrong type.
TEST(SoundBoardBundleTest, AMissingClipLeavesItsSlotEmptyAndTheOthersPlay)
{
    // Two passes: an empty replacement leaves rocks.aif out, and "rocks.wav" puts another clip
    // under that name with the wrong extension.
    for (const char* replacement : { "", "rocks.wav" }) {
        SCOPED_TRACE(*replacement ? replacement : "missing");
        testing_support::TemporaryDirectory bundle;
        for (auto& entry : std::filesystem::directory_iterator(apptest::resourcesPath())) {
            if (entry.path().filename() != "rocks.aif")
                std::filesystem::create_symlink(entry.path(), bundle.file(entry.path().filename().string()));
        }
        if (*replacement)
            std::filesystem::copy_file(apptest::resourcesPath() + "/yeah.wav", bundle.file(replacement));
        Bundle::setMainBundlePath(bundle.path());

        std::vector<std::string> logged;
        // Collects each log line written while the view loads; the observer is removed right
        // after.
        Log::setObserver([&](std::string_view line) { logged.emplace_back(line); });
        auto controller = std::make_shared<TarnwickSBViewController>();
        // The URL must be empty before the view loads, as well as after.
        EXPECT_FALSE(controller->b3NoteFileURLRef());
        controller->view();
        Log::setObserver(nullptr);
        // The silent button is explained once, and only that one.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("sound rocks.aif"), std::string::npos) << logged[0];
        EXPECT_FALSE(controller->b3NoteFileURLRef());
        EXPECT_EQ(controller->b3NoteFileObject(), 0u);
        for (const auto& slot : TarnwickSBViewController::slots()) {
            if (std::string(slot.name) != "b3") {
                EXPECT_TRUE(controller.get()->*slot.url) << slot.name;
                EXPECT_NE(controller.get()->*slot.sound, 0u) << slot.name;
            }
        }

        // b3 is pressed first and a3 half a second later. The span between the presses must be
        // silent, and a3's own clip must follow from its press frame.
        size_t silent = apptest::frameNow();
        controller->b3Sound(nullptr);
        manualClock().advance(0.5);
        size_t press = apptest::frameNow();
        controller->a3Sound(nullptr);
        manualClock().advance(clipRoom);
        auto played = apptest::playedAudio();
        for (size_t f = silent; f < press; ++f)
            ASSERT_EQ(played[f], 0.0f) << "the empty slot played at frame " << f;
        auto clip = apptest::decodedClip(apptest::resourcesPath() + "/shit.wav");
        EXPECT_EQ(apptest::matchingFrames(played, press, clip), clip.size());
        // Restored inside the loop, before this pass's temporary bundle is removed.
        Bundle::setMainBundlePath(apptest::resourcesPath());
    }
}
