#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// The shell command that runs the application headless against a sandbox,
// its files in one folder: the container, the address book, the output
// folder ("out", where the headless log goes) and what the program prints
// ("stdout.txt"). Every path and address is quoted as one shell word.
struct HeadlessCommand {
    std::string binary;
    std::string bundle;
    std::string sandboxAddress;
    std::string folder;
    std::string script;
    // After the defaults (--audio dummy), so they may replace them.
    std::string options;
    // Set for the program, as "NAME='VALUE' ...".
    std::string environment;
    // A command prefix the program runs under, such as a profiler.
    std::string wrapper;

    std::string command() const;
    std::string outputFolder() const { return folder + "/out"; }
    std::string printedFile() const { return folder + "/stdout.txt"; }

    // One word for the shell, whatever the text holds.
    static std::string shellWord(std::string_view);
};

}  // namespace sandbox
