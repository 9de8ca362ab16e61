#pragma once

#include <string>
#include <vector>

namespace orlavec {

// What the detector runs with outside the window: the settings file's values with the
// command line's overrides applied.
struct TRunSettings {
    int Device = -1;        // -1 the default device; used when DeviceName is empty
    std::string DeviceName; // the input's stable name (or, given by hand, its description)
    bool Resume = true;     // a lost input is waited for, rather than ending monitoring
    int Threshold = 25;
    double DelaiHigh = 100;
    double DelaiDown = 5000;
    std::string ProgramHigh, ParamsHigh, ProgramDown, ParamsDown;
    // Settings that could not be used as written, each said once: on standard error and as
    // a line of the log.
    std::vector<std::string> Warnings;
};

} // namespace orlavec
