#pragma once

#include "platform/core/ManualClock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {
class SandboxScope;
class TemporaryDirectory;
}

// What the application tests share: the sound service is process-wide, so
// one disk-mode service writes everything played in this test program to one
// file, in step with one manual clock. Tests read the file from their own
// press times on.
namespace apptest {

constexpr int sampleRate = 44100;

platform::ManualClock& manualClock();
std::string resourcesPath();
// Everything played so far, mono at sampleRate, frame 0 being the moment
// the service started.
std::vector<float> playedAudio();
// A mono WAV file written at sampleRate.
std::vector<float> readAudio(const std::string& path);
// The frame of the written audio that corresponds to the clock's time now.
size_t frameNow();
// A resource decoded and converted as the service plays it.
std::vector<float> decodedClip(const std::string& path);
// The length of the written audio that matches `clip` exactly from `frame`
// on (clip.size() when all of it does).
size_t matchingFrames(const std::vector<float>& played, size_t frame, const std::vector<float>& clip);

// Runs the real program headless against the in-process sandbox, playing
// `script`, with its container, address book and output in `directory`; returns its log
// (or, when it wrote none, what it printed). `options` come after the
// defaults (--audio dummy), so they may replace them; `environment`
// ("NAME='VALUE' ...") is set for the program.
std::string runHeadlessAgainstSandbox(testing_support::SandboxScope& sandbox, const testing_support::TemporaryDirectory& directory,
    std::string_view script, int* status, const std::string& options = "", const std::string& environment = "");

}  // namespace apptest
