// TWaveInput: the wave input component, capturing through a back end into alternating buffers.
#pragma once

#include "audio/CaptureBackend.h"
#include "core/MeasureLevel.h" // MeasureLevel belongs to this unit; it lives in the core library
#include "core/WaveFormat.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlavec {

class TWaveInput;
class TWaveNotifier;

using TWaveAudioInEvent = std::function<void(TWaveInput* Sender, PWaveHdr pwavehdr)>;
// The input ended by itself (unplugged, server gone, end of a recording), with what the user
// would be told.
using TInputEndedEvent = std::function<void(TWaveInput* Sender, const QString& text)>;

// How the component reports a failure: a program with windows passes ShowWaveErrorBox (a
// modal box captioned "Error" with only an OK button); without one the text goes to stderr
// (PrintWaveError), so that the component needs no window system.
using TWaveErrorReport = std::function<void(const QString& text)>;

// Records from one capture device into two buffers that take turns and hands each filled
// buffer to OnWaveAudioIn, on the thread that owns the component.
class TWaveInput final : public QObject {
public:
    // The back end must outlive the component.
    explicit TWaveInput(TCaptureBackend& backend, TWaveErrorReport showWaveError = {},
                        QObject* owner = nullptr);
    ~TWaveInput() override;

    std::int32_t Handle() const { return FHandle; }
    std::int32_t DeviceID() const { return FDeviceID; }
    void SetDeviceID(std::int32_t value) { FDeviceID = value; }
    std::int32_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(std::int32_t value) { FBufferSize = value; }
    const TWaveAudioInEvent& OnWaveAudioIn() const { return FOnWaveAudioIn; }
    void SetOnWaveAudioIn(TWaveAudioInEvent value) { FOnWaveAudioIn = std::move(value); }
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // When assigned, an input that ends by itself is told to the owner, after its last
    // OnWaveAudioIn with Active false, instead of through ShowWaveError.
    const TInputEndedEvent& OnInputEnded() const { return FOnInputEnded; }
    void SetOnInputEnded(TInputEndedEvent value) { FOnInputEnded = std::move(value); }

    // For inspection: the open device (0 when Closed) and the two buffer headers.
    HWAVEIN WaveIn() const { return FWaveIn; }
    const WAVEHDR& Header(int index) const { return FHeaders.at(static_cast<std::size_t>(index)); }
    TCaptureBackend& Backend() const { return FBackend; }

    TWaveFormatBlock WaveFormat;

private:
    friend class TWaveNotifier;

    void WndProc(QEvent* message);
    void BufferDone(WAVEHDR* header);
    bool OpenDevice();
    bool AllocBuffers();
    void FreeBuffers();
    void InitHeaders();
    bool AddNextBuffer();
    void CloseDevice();
    void ShowWaveError(const QString& text);

    std::int32_t FHandle = 0;
    std::int32_t FDeviceID = 0;
    std::int32_t FBufferSize = 0;
    HWAVEIN FWaveIn = 0;
    std::array<WAVEHDR, 2> FHeaders{};
    std::int32_t FNextHeader = 0;
    bool FActive = false;
    TWaveAudioInEvent FOnWaveAudioIn;
    TInputEndedEvent FOnInputEnded;
    std::array<std::unique_ptr<std::uint8_t[]>, 2> FBuffers;

    TCaptureBackend& FBackend;
    TWaveErrorReport FShowWaveError;
    std::unique_ptr<TWaveNotifier> FNotifier; // stands in for the hidden window
    bool FClosing = false;
};

// Clears the list, then adds "[Wave mapper]" and the name of each capture device, whole, in
// device order: list position k stands for device number k - 1.
void FillDeviceList(QStringList& list, TCaptureBackend& backend);

// One line of the device list: the text shown, and the back end's stable name of the input
// (empty for "[Wave mapper]").
struct TInputEntry {
    QString Text;
    std::string Name;
};
// The device list with the stable names, in the same order as FillDeviceList.
std::vector<TInputEntry> ListInputs(TCaptureBackend& backend);

// The two ready-made reports; the box is in the library orlavec_widgets.
void ShowWaveErrorBox(const QString& text);
void PrintWaveError(const QString& text);

} // namespace orlavec
