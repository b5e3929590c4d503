#pragma once

#include "platform/core/ErrorOr.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the simulated location service does, as the user configured it:
//   "off"                       location services disabled
//   "denied"                    starting updates fails with the denial error
//   "LAT,LON[,ACCURACY]"        one fix (accuracy in metres, default 65)
//   "LAT,LON,ACC;LAT,LON,ACC"   successive fixes, one per interval
// It comes from the defaults key "TWSimulatedLocation" or the shell's
// --location option; without either, one fix in central Paris.
class LocationSimulation {
public:
    enum class Mode { Off, Denied, Fixes };
    struct Fix {
        double latitude = 0;
        double longitude = 0;
        double accuracy = 65.0;
        // Seconds before now that the fix was taken (0: fresh).
        double age = 0;
    };

    static constexpr std::string_view defaultsKey = "TWSimulatedLocation";
    static constexpr double fixInterval = 1.0;

    static ErrorOr<LocationSimulation> parse(std::string_view text);
    static LocationSimulation fixes(std::vector<Fix> list);

    // The process-wide configuration: set by the shell, else read from the
    // defaults, else the default fix.
    static const LocationSimulation& current();
    static void setCurrent(LocationSimulation simulation);

    Mode mode() const { return mode_; }
    const std::vector<Fix>& fixList() const { return fixes_; }

private:
    Mode mode_ = Mode::Fixes;
    std::vector<Fix> fixes_;
};

}  // namespace platform
