// THeadlessHost: the monitor without a window, logging to standard output.
#pragma once

#include "app/CommandLine.h"

#include <QString>

namespace orlavec {

class TCaptureBackend;

// Monitoring without a window: the configuration as the window reads it, capture from the
// start, log lines on standard output, errors on standard error. Returns the exit code.
int RunHeadless(const TCommandLine& options, const QString& executablePath,
                TCaptureBackend& backend);

// Prints the device list, numbered as the "Device" setting counts (-1 the default device).
int RunListDevices(TCaptureBackend& backend);

} // namespace orlavec
