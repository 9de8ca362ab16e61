#pragma once

#include "core/WaveFormat.h"

#include <QEvent>

#include <cstdint>
#include <functional>
#include <string>

class QObject;

namespace orlavec {

// Result codes of the capture operations: 0 is success, anything else a failure.
using MMRESULT = std::uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
// Status of a notice whose input has ended for good: the recording file is at its end.
constexpr MMRESULT WAVERR_ENDOFINPUT = 64;

constexpr int WAVE_MAPPER = -1;

// An open capture device; 0 is none. Back ends never hand out the same value twice.
using HWAVEIN = std::uintptr_t;

#pragma pack(push, 1)
struct WAVEINCAPSA {
    std::uint16_t wMid;
    std::uint16_t wPid;
    std::uint32_t vDriverVersion;
    char szPname[32]; // NUL-terminated unless all 32 bytes are used
    std::uint32_t dwFormats;
    std::uint16_t wChannels;
    std::uint16_t wReserved1;
};
#pragma pack(pop)
static_assert(sizeof(WAVEINCAPSA) == 48);

// A capture device as a back end knows it.
struct TCaptureDevice {
    std::string Name;        // what the back end opens it by, stable across restarts
    std::string Description; // what users are shown, whole; empty: the name
    std::uint16_t Channels = 0;
};

// A handle value that no back end of this process has handed out before.
HWAVEIN NewWaveInHandle();

// Copies a UTF-8 name into szPname, cut at a character boundary to fit 32 bytes.
void SetCapsName(WAVEINCAPSA& caps, const std::string& name);

// The notice a back end posts to the component's hidden object for each returned buffer.
// Status 0: the buffer was filled (or the device was reset). Any other status: the input
// has ended (device unplugged, server gone, end of the recording); Header may then be null
// when no buffer was queued.
class TWaveInNotice final : public QEvent {
public:
    static QEvent::Type EventType();
    TWaveInNotice(HWAVEIN handle, WAVEHDR* header, MMRESULT status)
        : QEvent(EventType()), Handle(handle), Header(header), Status(status) {}
    const HWAVEIN Handle;
    WAVEHDR* const Header;
    const MMRESULT Status;
};

// Thread-safe: may be called from a back end's own thread.
void PostWaveInData(QObject* target, HWAVEIN handle, WAVEHDR* header,
                    MMRESULT status = MMSYSERR_NOERROR);

// A capture back end: the wave-in operations with their result codes.
//  - Open fails for a device number other than WAVE_MAPPER and 0 .. GetNumDevs() - 1.
//  - Queued buffers are filled in queueing order; each full one is marked WHDR_DONE,
//    dwBytesRecorded is set and a notice naming the handle is posted to the target.
//  - Reset stops recording and returns every queued buffer, with a notice each.
//  - Unprepare and Close never leave a buffer in the back end's hands, even when they
//    report a failure, so that the caller may free it afterwards.
//  - When the input ends by itself, every queued buffer comes back with a non-zero status
//    (or a single notice without header if none was queued); buffers queued afterwards come
//    straight back the same way. Reset, Unprepare and Close still succeed on such a device.
// All calls are made from the thread that owns the target object.
class TCaptureBackend {
public:
    virtual ~TCaptureBackend() = default;

    virtual unsigned GetNumDevs() = 0;
    virtual MMRESULT GetDevCaps(int deviceId, WAVEINCAPSA* caps) = 0;
    virtual MMRESULT Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                          QObject* target) = 0;
    virtual MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT Start(HWAVEIN handle) = 0;
    virtual MMRESULT Reset(HWAVEIN handle) = 0;
    virtual MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT Close(HWAVEIN handle) = 0;

    // The device's names, whole (GetDevCaps cuts the shown one at 32 bytes). By default
    // both are the capabilities' name.
    virtual TCaptureDevice GetDevice(int deviceId);
    // From now on `changed` is called, on the thread that owns the back end, whenever the
    // device list may have changed: a device added or removed, the sound server gone (not
    // a failed attempt to reach it). An empty function stops it. A back end that cannot tell (ALSA)
    // never calls it; its list is only read again when asked.
    virtual void WatchDevices(std::function<void()> changed) { static_cast<void>(changed); }
    // From now on `heard` is called, on the thread that owns the back end, after sound came in
    // from an open device, whether or not it filled a buffer, once the notices of the buffers
    // it filled have been handled: a caller that wakes for a buffer anyway can do its
    // periodic work then instead of waking again for it. An empty function stops it. A back
    // end that cannot tell never calls it.
    virtual void WatchSound(std::function<void()> heard) { static_cast<void>(heard); }

    // A message of its own for the last failed Open, or empty for the usual one.
    virtual std::string OpenErrorText() const { return {}; }
    // What the user is told when the input ended with the given status.
    virtual std::string InputEndedText(MMRESULT status) const;
    // Why no device could be listed or opened just now, when that is not the absence of
    // devices: a sound server that exists but does not answer. Empty otherwise.
    virtual std::string UnavailableText() const { return {}; }
};

} // namespace orlavec
