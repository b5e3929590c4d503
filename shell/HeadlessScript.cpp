/*
 * Turns a script's text into a list of commands, one line at a time. Each line is split into
 * words, the first word picks the command, and the rest are checked for count, form and range
 * before a Command is filled in and kept. The first bad line ends parsing with an error naming the
 * script and that line, so a script either parses whole or gives no commands. load reads a file
 * and parses it under its bare file name; demo parses a built-in text.
 */
#include "shell/HeadlessScript.h"

#include "platform/core/FileManager.h"

#include <charconv>
#include <filesystem>
#include <limits>

namespace shell {

using platform::Error;

namespace {

// Splits a line into words; a double-quoted word may hold spaces and \" or \\.
std::optional<std::vector<std::string>> words(std::string_view line)
{
    // A quoted word is kept with a leading '"' as a marker, so later checks can tell a quoted
    // title from a bare word. A bare word can never start with '"', since that character always
    // opens a quotation, so the marker is unambiguous.
    std::vector<std::string> result;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                // A backslash takes the next character as it is. A backslash as the line's last
                // character is kept as itself, and then the line ends inside the quotation, which
                // fails.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word += line[++i];
                } else if (line[i] == '"') {
                    ++i;
                    break;
                } else {
                    word += line[i];
                }
            }
            result.push_back("\"" + word);
        } else {
            // A bare word runs to the next blank. '\r' counts as a blank, so lines ending in CRLF
            // parse the same as lines ending in a plain newline.
            size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string_view::npos)
                end = line.size();
            result.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return result;
}

// A non-negative decimal number below the limit.
std::optional<double> number(const std::string& word, double limit = 1e6)
{
    // from_chars takes no leading spaces or '+', and the whole word must be consumed, so "2s"
    // fails. "-1" and "nan" parse but fail the range test, which is false for NaN. The limit
    // itself is excluded: number("1e6") fails with the default limit.
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !(value >= 0 && value < limit))
        return std::nullopt;
    return value;
}

// An empty quotation is stored as the marker alone, so unquoted gives an empty string; callers
// that need text check for that.
bool isQuoted(const std::string& word) { return !word.empty() && word[0] == '"'; }
std::string unquoted(const std::string& word) { return isQuoted(word) ? word.substr(1) : word; }

}  // namespace

platform::ErrorOr<HeadlessScript> HeadlessScript::parse(std::string_view text, const std::string& name)
{
    HeadlessScript script;
    script.name_ = name;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Every line is counted, blank and comment lines too, so the number in an error matches the
    // line an editor shows.
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read. A trailing newline leaves nothing behind,
        // so no extra empty line is counted.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        auto fail = [&](const std::string& message) {
            return Error("HeadlessScriptErrorDomain", -1, name + ":" + std::to_string(lineNumber) + ": " + message);
        };
        auto parts = words(line);
        if (!parts)
            return fail("unterminated quotation");
        if (parts->empty())
            continue;
        const std::string& verb = (*parts)[0];
        size_t arguments = parts->size() - 1;
        auto numberAt = [&](size_t index) { return number((*parts)[index]); };
        // Quit is only a placeholder kind, since every branch below either sets the kind or fails.
        // The fields follow Command's order: kind, point, to, seconds, text, line.
        Command command { Command::Kind::Quit, {}, {}, 0, {}, lineNumber };

        // Exactly one quoted argument makes a tap by button title. Anything else must be two
        // numbers, so a bare tap Yeah fails.
        if (verb == "tap" && arguments == 1 && isQuoted((*parts)[1])) {
            command.kind = Command::Kind::TapTitle;
            command.text = unquoted((*parts)[1]);
        } else if (verb == "tap") {
            auto x = arguments == 2 ? numberAt(1) : std::nullopt;
            auto y = arguments == 2 ? numberAt(2) : std::nullopt;
            if (!x || !y)
                return fail("tap needs X Y or a \"title\"");
            command.kind = Command::Kind::TapPoint;
            command.point = { static_cast<float>(*x), static_cast<float>(*y) };
        } else if (verb == "drag") {
            std::optional<double> values[4];
            // Values are read only when there are exactly four arguments; otherwise they stay
            // empty and the check below fails.
            for (size_t k = 0; k < 4 && arguments == 4; ++k)
                values[k] = numberAt(k + 1);
            if (arguments != 4 || !values[0] || !values[1] || !values[2] || !values[3])
                return fail("drag needs X1 Y1 X2 Y2");
            command.kind = Command::Kind::Drag;
            command.point = { static_cast<float>(*values[0]), static_cast<float>(*values[1]) };
            command.to = { static_cast<float>(*values[2]), static_cast<float>(*values[3]) };
        } else if (verb == "wait") {
            // The limit is infinity so that any large finite number gets past parsing and then
            // meets the clearer maximumWait message. For example, wait 5000 fails with the
            // 3600-second message, while wait inf still fails as not a number.
            auto seconds = arguments == 1 ? number((*parts)[1], std::numeric_limits<double>::infinity()) : std::nullopt;
            if (!seconds)
                return fail("wait needs a number of seconds");
            if (*seconds > maximumWait)
                return fail("wait takes at most " + std::to_string(int(maximumWait)) + " seconds");
            command.kind = Command::Kind::Wait;
            command.seconds = *seconds;
        } else if (verb == "type" || verb == "log") {
            // The text may be bare or quoted, and it may be empty.
            if (arguments != 1)
                return fail(verb + " needs one \"text\"");
            command.kind = verb == "type" ? Command::Kind::Type : Command::Kind::Log;
            command.text = unquoted((*parts)[1]);
        } else if (verb == "key") {
            // Compared as stored, so a quoted "Return", which keeps its marker, is refused.
            if (arguments != 1 || ((*parts)[1] != "Return" && (*parts)[1] != "BackSpace"))
                return fail("key needs Return or BackSpace");
            command.kind = Command::Kind::Key;
            command.text = (*parts)[1];
        } else if (verb == "screenshot") {
            if (arguments > 1)
                return fail("screenshot takes at most a name");
            command.kind = Command::Kind::Screenshot;
            command.text = arguments ? unquoted((*parts)[1]) : "screen";
            if (command.text.empty())
                return fail("a screenshot name cannot be empty");
            // The name becomes part of a file name in the output directory, so path separators and
            // a NUL byte in the line are refused.
            if (command.text.find_first_of("/\\") != std::string::npos || command.text.find('\0') != std::string::npos)
                return fail("a screenshot name cannot hold a path");
        } else if (verb == "nextad") {
            if (arguments != 1 || unquoted((*parts)[1]).empty())
                return fail("nextad needs the sandbox ad's name or number, e.g. nextad 07-url-banner");
            command.kind = Command::Kind::NextAd;
            command.text = unquoted((*parts)[1]);
        } else if (verb == "waitfor") {
            // seconds is worked out before the count check. With one argument it is the default
            // 10; with two, the second word must first be a number below 1e6 and is then held to
            // more than 0 and at most 600. The text must be quoted and non-empty.
            auto seconds = arguments == 2 ? numberAt(2) : std::optional<double>(defaultWaitForSeconds);
            if (arguments < 1 || arguments > 2 || !isQuoted((*parts)[1]) || unquoted((*parts)[1]).empty() || !seconds)
                return fail("waitfor needs a \"log text\" and at most a number of seconds, e.g. waitfor \"Adwick: Did receive ad\" 10");
            if (!(*seconds > 0 && *seconds <= maximumWaitForSeconds))
                return fail("waitfor waits more than 0 and at most " + std::to_string(int(maximumWaitForSeconds)) + " seconds");
            command.kind = Command::Kind::WaitFor;
            command.text = unquoted((*parts)[1]);
            command.seconds = *seconds;
        } else if (verb == "settle") {
            // The same default and range as waitfor, but with no text.
            auto seconds = arguments == 1 ? numberAt(1) : std::optional<double>(defaultWaitForSeconds);
            if (arguments > 1 || !seconds || !(*seconds > 0 && *seconds <= maximumWaitForSeconds))
                return fail("settle takes at most a number of seconds, more than 0 and at most " + std::to_string(int(maximumWaitForSeconds)));
            command.kind = Command::Kind::Settle;
            command.seconds = *seconds;
        } else if (verb == "stats") {
            if (arguments)
                return fail("stats takes no arguments");
            command.kind = Command::Kind::Stats;
        } else if (verb == "inspector") {
            // Compared as stored, so a quoted open or close is refused.
            if (arguments != 1 || ((*parts)[1] != "open" && (*parts)[1] != "close"))
                return fail("inspector needs open or close");
            command.kind = Command::Kind::Inspector;
            command.text = (*parts)[1];
        } else if (verb == "quit") {
            if (arguments)
                return fail("quit takes no arguments");
            command.kind = Command::Kind::Quit;
        } else {
            return fail("unknown command \"" + verb + "\"");
        }
        script.commands_.push_back(std::move(command));
    }
    return script;
}

platform::ErrorOr<HeadlessScript> HeadlessScript::load(const std::string& path)
{
    // 1 MiB is passed to the read as its size limit.
    auto text = platform::FileManager::readFile(path, 1024 * 1024);
    if (text.isError()) {
        // The file manager's message names the path already.
        return Error("HeadlessScriptErrorDomain", -2, "script " + text.error().localizedDescription());
    }
    // Errors name the script by its file name alone, so dir/script.txt gives messages starting
    // "script.txt:3:".
    return parse(text.value(), std::filesystem::path(path).filename().string());
}

HeadlessScript HeadlessScript::demo()
{
    static constexpr std::string_view text = R"(# The headless demo: the board with its banner ad, a few sounds, the About
# alert, then a tap on the ad, its click animation and the page it opens.
waitfor "Adwick: Did" 10
wait 0.5
screenshot board
tap "Yeah"
wait 0.3
tap "Gorvik"
wait 0.3
tap "Snorp"
tap "Snorp"
wait 1.2
tap "About"
wait 0.5
screenshot about
tap "Ok"
wait 0.5
screenshot closed
tap 160 456
wait 0.25
screenshot ad-click
settle
wait 1.5
settle
wait 0.5
screenshot landing
)";
    // Every line of the fixed text above is valid under parse's rules, so value() is taken without
    // a check.
    return parse(text, "demo").value();
}

}  // namespace shell
