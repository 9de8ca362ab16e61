// The launch module (orlavec-launch.so): the programs a replay launches, with Qt's process
// handling, which a replay without --launch does without.
#include "app/ModeModules.h"
#include "platform/Launcher.h"

#include <QString>

void OrlavecLaunchEvent(const orlavec::TLaunchRequest& request, const std::string& device,
                        orlavec::TLaunchOutcome& outcome) {
    outcome = orlavec::LaunchEvent(request, QString::fromUtf8(device));
}
