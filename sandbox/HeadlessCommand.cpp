/*
 * Builds one shell command line from the struct's fields. Paths and the address are quoted with
 * shellWord, while environment, wrapper and options go in unquoted so each can hold several words.
 */
#include "sandbox/HeadlessCommand.h"

namespace sandbox {

std::string HeadlessCommand::shellWord(std::string_view text)
{
    std::string word = "'";
    for (char c : text) {
        // A quote cannot appear inside single quotes, so the word closes, adds an escaped quote
        // and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string HeadlessCommand::command() const
{
    // Both stdout and stderr go to printedFile.
    return environment + " TARNWICK_SANDBOX=" + shellWord(sandboxAddress) + " TW_CONTAINER_DIR=" + shellWord(folder + "/container")
        + " TW_CONTACTS_DIR=" + shellWord(folder + "/contacts") + " " + wrapper + " " + shellWord(binary) + " --headless --bundle "
        + shellWord(bundle) + " --script " + shellWord(script) + " --output " + shellWord(outputFolder()) + " --audio dummy " + options
        + " > " + shellWord(printedFile()) + " 2>&1";
}

}  // namespace sandbox
