/*
 * Checks the recorder that writes inspector events to a JSON-lines file. Starting it on a path
 * empties whatever the file held before. Each event recorded through the shared inspector then
 * adds one newline-terminated line that can be read at once. Destroying the recorder stops the
 * inspector from listening. A start on a path that cannot be written fails, names the path in its
 * message and leaves nobody listening.
 */
#include "InspectorTestSupport.h"
#include "ManualClockScope.h"
#include "TemporaryDirectory.h"

#include "ads/inspector/AdwickInspectorRecorder.h"
#include "platform/core/FileManager.h"

#include <sstream>

using namespace platform;
using Kind = AdwickInspectorEvent::Kind;

// The file holds one whole line per event, readable after every event, and
// hostile text from outside arrives as valid, escaped JSON.
TEST(AdwickInspectorRecorderTest, EachEventIsOneWholeLineAsItHappens)
{
    // The fixed clock makes the event's time field predictable; the expected first line below
    // carries this same value.
    testing_support::ManualClockScope clock(1'700'000'000.25);
    testing_support::TemporaryDirectory directory;
    std::string path = directory.file("events.jsonl");
    // Content written before the start must be gone once the recorder opens the file.
    ASSERT_FALSE(FileManager::writeAtomically(path, std::string_view("an earlier run\n")).isError());
    auto started = AdwickInspectorRecorder::start(path);
    ASSERT_FALSE(started.isError()) << started.error().description();
    auto recorder = std::move(started).value();
    EXPECT_EQ(FileManager::readFile(path).value(), "") << "a run starts its own file";

    const std::string hostile[] = {
        "plain",
        "bad \xFF\xFE bytes and a cut \xE2\x82",
        "line\nbreak \"quoted\" \\ back\x01slash </script>",
        std::string(200 * 1024, 'x'),
    };
    size_t count = 0;
    for (const auto& text : hostile) {
        // Each event carries the text twice, once through safeText and once raw, so both ways into
        // the JSON line are exercised.
        AdwickInspector::shared().record(Kind::Response, 7, {{"body", Value(AdwickInspectorEvent::safeText(text))}, {"raw", Value(text)}});
        ++count;
        // The read limit sits far above the 200 KiB entry so the whole file comes back. The file
        // is reread after every event, so it must be complete between events and not only at the
        // end.
        auto written = FileManager::readFile(path, 64 * 1024 * 1024).value();
        ASSERT_EQ(written.back(), '\n');
        std::istringstream lines(written);
        size_t seen = 0;
        for (std::string line; std::getline(lines, line); ++seen)
            EXPECT_TRUE(adstest::isStreamLine(line)) << line.substr(0, 200);
        // One line per event so far: a line break inside the text must have been escaped, not
        // written through.
        EXPECT_EQ(seen, count);
    }
    EXPECT_EQ(recorder->linesWritten(), count);
    auto first = FileManager::readFile(path).value();
    // Keys come in this order: event, ad, time, then the fields in the order they were given.
    EXPECT_EQ(first.substr(0, first.find('\n')), R"({"event":"response","ad":7,"time":1700000000.25,"body":"plain","raw":"plain"})");

    // Gone, it hears nothing more.
    recorder.reset();
    // Releasing the recorder is what removes it as the inspector's observer.
    EXPECT_FALSE(AdwickInspector::isListening());
}

TEST(AdwickInspectorRecorderTest, AFileThatCannotBeWrittenIsAnError)
{
    auto started = AdwickInspectorRecorder::start("/nonexistent/folder/events.jsonl");
    ASSERT_TRUE(started.isError());
    EXPECT_NE(started.error().localizedDescription().find("/nonexistent/folder/events.jsonl"), std::string::npos);
    EXPECT_FALSE(AdwickInspector::isListening());
}
