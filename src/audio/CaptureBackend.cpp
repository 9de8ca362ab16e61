/*
 * Shared helpers for capture back ends: they issue handles, fit device names into the fixed
 * capability field and carry returned buffers to the target as Qt events.
 */
#include "audio/CaptureBackend.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace orlavec {

HWAVEIN NewWaveInHandle() {
    // The increment comes first, so the first handle is 0x1001, and 0 stays free to mean none.
    static std::atomic<HWAVEIN> last{0x1000};
    return ++last;
}

void SetCapsName(WAVEINCAPSA& caps, const std::string& name) {
    std::memset(caps.szPname, 0, sizeof caps.szPname);
    std::size_t n = std::min(name.size(), sizeof caps.szPname);
    // Never cut a UTF-8 sequence: back up over continuation bytes.
    if (n < name.size()) {
        // With 31 ASCII bytes before a two-byte character, n starts at 32 on its second byte and
        // drops to 31, leaving the whole character out.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(caps.szPname, name.data(), n);
}

QEvent::Type TWaveInNotice::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWaveInData(QObject* target, HWAVEIN handle, WAVEHDR* header, MMRESULT status) {
    QCoreApplication::postEvent(target, new TWaveInNotice(handle, header, status));
}

TCaptureDevice TCaptureBackend::GetDevice(int deviceId) {
    WAVEINCAPSA caps{};
    TCaptureDevice device;
    if (GetDevCaps(deviceId, &caps) == MMSYSERR_NOERROR) {
        // strnlen stops at 32 bytes, because a full name has no terminator.
        device.Name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
        device.Description = device.Name;
        device.Channels = caps.wChannels;
    }
    return device;
}

std::string TCaptureBackend::InputEndedText(MMRESULT status) const {
    if (status == WAVERR_ENDOFINPUT) {
        return "End of the recording; recording stopped.";
    }
    return "The input device was lost; recording stopped.";
}

} // namespace orlavec
