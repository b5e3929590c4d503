// A day of use in virtual time: the real program, headless on the virtual
// clock, against an in-process sandbox. The banner refreshes every minute
// through the catalog's rotation, every tenth ad is clicked and what it opens
// is closed again, and every hour the program logs its resident memory and
// its live objects. Prints the hourly table and the real time taken.
//
//   day_soak [--hours H] [--click-every N] [--stats-every N] [--keep DIR] [--wrap TOOL] [--script FILE]
//
// --wrap runs the program under a tool (e.g. heaptrack) given as a command
// prefix; --script plays a script of one's own instead of the day's. Exits non-zero when the run fails or a count grows after the
// first hour.

#include "platform/core/FileManager.h"
#include "sandbox/HeadlessCommand.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SoakScript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: day_soak [--hours H] [--click-every N] [--stats-every N] [--keep DIR] [--wrap TOOL] [--script FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int hours = 24;
    sandbox::SoakScript::Options options;
    options.refreshes = 0;
    options.statsEvery = 60;
    std::string keep;
    std::string wrapper;
    std::string givenScript;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (option == "--hours")
            hours = std::atoi(value.c_str());
        else if (option == "--click-every")
            options.clickEvery = std::atoi(value.c_str());
        else if (option == "--stats-every")
            options.statsEvery = std::atoi(value.c_str());
        else if (option == "--script")
            givenScript = value;
        else if (option == "--wrap")
            wrapper = value;
        else if (option == "--keep")
            keep = value;
        else
            return usage();
    }
    if (hours < 1 || hours > 24 * 7 || options.clickEvery < 0 || options.statsEvery < 1)
        return usage();
    options.refreshes = hours * 60;

    std::string directory = keep.empty() ? (std::filesystem::temp_directory_path() / ("tw-day-soak-" + std::to_string(::getpid()))).string() : keep;
    std::filesystem::create_directories(directory);
    sandbox::SandboxServer::Options serverOptions;
    serverOptions.logFile = directory + "/sandbox-requests.jsonl";
    std::string error;
    auto server = sandbox::SandboxServer::start(serverOptions, &error);
    if (!server) {
        std::cerr << "day_soak: the sandbox did not start: " << error << "\n";
        return 1;
    }
    sandbox::SoakScript soak(server->catalog());
    std::string scriptPath = directory + "/day.txt";
    std::string text = soak.script(options);
    if (!givenScript.empty()) {
        auto given = platform::FileManager::readFile(givenScript);
        if (given.isError()) {
            std::cerr << "day_soak: " << given.error().localizedDescription() << "\n";
            return 1;
        }
        text = given.value();
    }
    if (platform::FileManager::writeAtomically(scriptPath, std::string_view(text)).isError()) {
        std::cerr << "day_soak: cannot write " << scriptPath << "\n";
        return 1;
    }
    sandbox::HeadlessCommand run {.binary = TARNWICK_BINARY,
                                  .bundle = std::string(TW_SOURCE_DIR) + "/app/resources",
                                  .sandboxAddress = server->address(),
                                  .folder = directory,
                                  .script = scriptPath,
                                  .options = "--virtual-time",
                                  .environment = "",
                                  .wrapper = wrapper};
    std::cout << "day_soak: " << options.refreshes << " refreshes over " << hours << " virtual hours, a click every " << options.clickEvery
              << " ads, rotating " << soak.rotation().size() << " catalog ads\n" << std::flush;
    auto started = std::chrono::steady_clock::now();
    int status = std::system(run.command().c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server->stop();

    auto log = platform::FileManager::readFile(run.outputFolder() + "/headless.log");
    auto samples = sandbox::SoakScript::samples(log.isError() ? std::string() : log.value());
    const char* columns[] = {"rss_kb", "heap_kb", "ads", "views", "downloads", "timers", "webviews", "connections"};
    std::printf("%5s", options.statsEvery == 60 ? "hour" : "min");
    for (const char* column : columns)
        std::printf(" %11s", column);
    std::printf("\n");
    for (size_t hour = 0; hour < samples.size(); ++hour) {
        std::printf("%5zu", hour * (options.statsEvery == 60 ? 1 : options.statsEvery));
        for (const char* column : columns)
            std::printf(" %11ld", samples[hour].contains(column) ? samples[hour].at(column) : -1L);
        std::printf("\n");
    }
    auto requests = server->requestLog().entriesMatching([](const auto& entry) { return entry.path == "/ad_source.php"; });
    auto clicks = server->requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/click/"); });
    std::printf("real time %.1f s; ad requests %zu, click reports %zu; exit status %d\n", seconds, requests.size(), clicks.size(), status);

    // Flat after the first hour: no count above the highest it reached in
    // the samples of one whole period of the rotation's phases from then on
    // (the ad on show differs from sample to sample), and the resident set
    // within a few megabytes of it.
    const size_t firstHour = size_t(std::max(1, 60 / options.statsEvery));
    const size_t periodSamples = soak.samplePeriod(options) / size_t(options.statsEvery);
    bool flat = samples.size() > firstHour;
    for (const auto& finding : sandbox::SoakScript::growth(samples, firstHour, firstHour + periodSamples, 8 * 1024)) {
        std::printf("day_soak: %s\n", finding.c_str());
        flat = false;
    }
    std::printf("reference: samples %zu to %zu\n", firstHour, firstHour + periodSamples);
    if (status != 0 || !flat) {
        std::printf("day_soak: %s; the run's files are in %s\n", status != 0 ? "the run failed" : "memory or counts grew", directory.c_str());
        return 1;
    }
    if (keep.empty())
        std::filesystem::remove_all(directory);
    return 0;
}
