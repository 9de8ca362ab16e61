#pragma once

#include <string>

namespace orlavec {

// What the detector runs with outside the window: the settings file's values with the
// command line's overrides applied.
struct TRunSettings {
    int Device = -1; // -1 the default device
    int Threshold = 25;
    double DelaiHigh = 100;
    double DelaiDown = 5000;
    std::string ProgramHigh, ParamsHigh, ProgramDown, ParamsDown;
};

} // namespace orlavec
