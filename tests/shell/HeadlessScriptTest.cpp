/*
 * Tests that the headless script parser turns each script line into a typed command that keeps its
 * arguments and its source line number, and that each malformed line fails with a message that
 * starts with the script's name and line number. It also checks that the built-in demo script is
 * not empty, that a byte-order mark is accepted only at the very start, and that a missing file's
 * error names its path once. The last test covers the shell's command-line options and their usage
 * text.
 */
#include "shell/HeadlessScript.h"
#include "shell/ShellOptions.h"

#include <gtest/gtest.h>

using shell::HeadlessScript;
using Kind = HeadlessScript::Command::Kind;

TEST(HeadlessScriptTest, ReadsEveryCommand)
{
    auto script = HeadlessScript::parse(R"(# comment line
tap 10 20.5
tap "About Us"   # trailing comment
drag 1 2 3 4
wait 0.25
type "say \"hi\""
key Return

screenshot board
screenshot
log "done"
nextad 07-url-banner
waitfor "Adwick: Did receive ad" 2.5
waitfor "ready"
settle 3
stats
inspector open
quit
)", "s.txt");
    ASSERT_FALSE(script.isError()) << script.error().description();
    const auto& commands = script->commands();
    // Sixteen, because the comment line, the blank line and the trailing comment after the quoted
    // title produce no command.
    ASSERT_EQ(commands.size(), 16u);
    EXPECT_EQ(commands[0].kind, Kind::TapPoint);
    EXPECT_EQ(commands[0].point.y, 20.5f);
    EXPECT_EQ(commands[1].kind, Kind::TapTitle);
    EXPECT_EQ(commands[1].text, "About Us");
    EXPECT_EQ(commands[2].kind, Kind::Drag);
    EXPECT_EQ(commands[2].to.x, 3);
    EXPECT_EQ(commands[3].seconds, 0.25);
    // Backslash-escaped quotes inside a quoted argument come out as plain quote characters.
    EXPECT_EQ(commands[4].text, "say \"hi\"");
    EXPECT_EQ(commands[5].text, "Return");
    EXPECT_EQ(commands[6].text, "board");
    EXPECT_EQ(commands[6].line, 9);
    // A screenshot with no name falls back to "screen".
    EXPECT_EQ(commands[7].text, "screen");
    EXPECT_EQ(commands[8].kind, Kind::Log);
    EXPECT_EQ(commands[9].kind, Kind::NextAd);
    EXPECT_EQ(commands[9].text, "07-url-banner");
    EXPECT_EQ(commands[10].kind, Kind::WaitFor);
    EXPECT_EQ(commands[10].text, "Adwick: Did receive ad");
    EXPECT_EQ(commands[10].seconds, 2.5);
    // A waitfor with only its log text takes the parser's default timeout.
    EXPECT_EQ(commands[11].seconds, HeadlessScript::defaultWaitForSeconds);
    EXPECT_EQ(commands[12].kind, Kind::Settle);
    EXPECT_EQ(commands[12].seconds, 3);
    EXPECT_EQ(commands[13].kind, Kind::Stats);
    EXPECT_EQ(commands[14].kind, Kind::Inspector);
    EXPECT_EQ(commands[14].text, "open");
    EXPECT_EQ(commands[15].kind, Kind::Quit);
}

TEST(HeadlessScriptTest, ErrorsNameTheLine)
{
    // Each case pairs a script with its full message. "1e300" parses but is over the 3600-second
    // limit, while "inf" counts as no number at all. In the last case the mark on the second line
    // is kept as part of the command word, so that line fails as an unknown command.
    const std::pair<const char*, const char*> cases[] = {
        { "wait", "s.txt:1: wait needs a number of seconds" },
        { "wait -1", "s.txt:1: wait needs a number of seconds" },
        { "\ntap 1", "s.txt:2: tap needs X Y or a \"title\"" },
        { "tap \"open", "s.txt:1: unterminated quotation" },
        { "screenshot ../x", "s.txt:1: a screenshot name cannot hold a path" },
        { "key Tab", "s.txt:1: key needs Return or BackSpace" },
        { "fly 1 2", "s.txt:1: unknown command \"fly\"" },
        { "nextad", "s.txt:1: nextad needs the sandbox ad's name or number, e.g. nextad 07-url-banner" },
        { "waitfor ready", "s.txt:1: waitfor needs a \"log text\" and at most a number of seconds, e.g. waitfor \"Adwick: Did receive ad\" 10" },
        { "waitfor \"ready\" 0", "s.txt:1: waitfor waits more than 0 and at most 600 seconds" },
        { "waitfor \"ready\" 601", "s.txt:1: waitfor waits more than 0 and at most 600 seconds" },
        { "settle 0", "s.txt:1: settle takes at most a number of seconds, more than 0 and at most 600" },
        { "quit now", "s.txt:1: quit takes no arguments" },
        { "stats all", "s.txt:1: stats takes no arguments" },
        { "inspector", "s.txt:1: inspector needs open or close" },
        { "inspector toggle", "s.txt:1: inspector needs open or close" },
        { "screenshot \"\"", "s.txt:1: a screenshot name cannot be empty" },
        { "wait 3601", "s.txt:1: wait takes at most 3600 seconds" },
        { "wait 1e300", "s.txt:1: wait takes at most 3600 seconds" },
        { "wait inf", "s.txt:1: wait needs a number of seconds" },
        { "\xEF\xBB\xBFwait 1\n\xEF\xBB\xBFwait 1", "s.txt:2: unknown command \"\xEF\xBB\xBFwait\"" },
    };
    // Every case must fail, and its localized text must match exactly, including the "s.txt:N:"
    // prefix.
    for (const auto& [text, message] : cases) {
        auto script = HeadlessScript::parse(text, "s.txt");
        ASSERT_TRUE(script.isError()) << text;
        EXPECT_EQ(script.error().localizedDescription(), message);
    }
    EXPECT_FALSE(HeadlessScript::demo().commands().empty());

    // A byte-order mark, as some editors write, starts the file harmlessly.
    auto marked = HeadlessScript::parse("\xEF\xBB\xBFwait 3600\n", "s.txt");
    ASSERT_FALSE(marked.isError()) << marked.error().description();
    // 3600 is accepted, so the wait limit is inclusive; 3601 fails above.
    EXPECT_EQ(marked->commands().at(0).seconds, 3600);
    // The script's name is the name passed to parse, not anything read from the text.
    EXPECT_EQ(marked->name(), "s.txt");

    // A missing script names its path once.
    auto missing = HeadlessScript::load("/nonexistent/script.txt");
    ASSERT_TRUE(missing.isError());
    std::string message = missing.error().localizedDescription();
    // Equal first and last positions show the path is not repeated in the message.
    EXPECT_EQ(message.find("/nonexistent/script.txt"), message.rfind("/nonexistent/script.txt")) << message;
}

TEST(ShellOptionsTest, ReadsOptionsAndRejectsMistakes)
{
    // A value-taking option consumes the next argument; "--virtual-time" is a flag and takes none.
    auto options = shell::ShellOptions::parse({ "--headless", "--scale", "1", "--script", "s.txt", "--output", "out", "--audio", "disk:a.wav",
        "--location", "1,2", "--virtual-time", "--inspect", "events.jsonl" });
    ASSERT_FALSE(options.isError());
    EXPECT_EQ(options->mode, shell::ShellOptions::Mode::Headless);
    EXPECT_EQ(options->scale, 1);
    EXPECT_EQ(options->scriptPath, "s.txt");
    EXPECT_EQ(options->outputDirectory, "out");
    EXPECT_EQ(options->audio, "disk:a.wav");
    EXPECT_EQ(options->location, "1,2");
    EXPECT_TRUE(options->virtualTime);
    EXPECT_EQ(options->inspectPath, "events.jsonl");

    // Rejected: a scale of 3, an option missing its value, an unknown option, and an empty inspect
    // path.
    for (auto bad : std::vector<std::vector<std::string>> { { "--scale", "3" }, { "--script" }, { "--frobnicate" }, { "--inspect" }, { "--inspect", "" } })
        EXPECT_TRUE(shell::ShellOptions::parse(bad).isError()) << bad[0];
    // The usage text is built around the program name given here, and every listed option must
    // appear in it.
    std::string usage = shell::ShellOptions::usage("tarnwick");
    for (auto option : { "--window", "--headless", "--scale", "--script", "--output", "--virtual-time", "--audio", "--location", "--bundle", "--log", "--inspect", "--help" })
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}
