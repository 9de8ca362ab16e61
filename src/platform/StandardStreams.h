// The standard streams of a program that runs unattended: closed at start, or gone later.
#pragma once

#include <string>

namespace orlavec {

// "orlavec: <text>" on a line of its own on standard error, at once: the one way the
// program's own messages reach a terminal or the journal. Bytes of `text` that are not UTF-8
// (a file name's, say) are written as U+FFFD.
void PrintError(const std::string& text);

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null. Otherwise the next
// descriptor the program opens takes its number, and whatever is meant for the terminal is
// written into a socket or a recording.
void OpenMissingStandardStreams();

// A write to a pipe whose reader has gone fails with EPIPE instead of ending the process.
// A handler that does nothing, not SIG_IGN: launched programs start with the default
// disposition again, as they expect.
void SurviveClosedPipes();

// The log on standard output, a line at a time for pipes and the journal. When the output
// goes away (a closed pipe, a full disk) the loss is said once on standard error, and the
// caller goes on: detecting and launching matter more than the log.
class TLogOutput final {
public:
    void WriteLine(const std::string& line);

private:
    bool FLost = false;
};

} // namespace orlavec
