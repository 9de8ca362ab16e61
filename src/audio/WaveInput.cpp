// TWaveInput: the wave input component, capturing through a back end into alternating buffers.
#include "audio/WaveInput.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace orlavec {

// The hidden object to which the back end posts its notices.
class TWaveNotifier final : public QObject {
public:
    explicit TWaveNotifier(TWaveInput& owner) : FOwner(owner) {}
    bool event(QEvent* e) override {
        if (e->type() == TWaveInNotice::EventType()) {
            FOwner.WndProc(e);
            return true;
        }
        return QObject::event(e);
    }

private:
    TWaveInput& FOwner;
};

namespace {

std::int32_t NextNotifierHandle() {
    static std::atomic<std::int32_t> last{0};
    return ++last;
}

} // namespace

TWaveInput::TWaveInput(TCaptureBackend& backend, TWaveErrorReport showWaveError, QObject* owner)
    : QObject(owner), WaveFormat(DefaultWaveFormat()), FBackend(backend),
      FShowWaveError(std::move(showWaveError)), FNotifier(std::make_unique<TWaveNotifier>(*this)) {
    FHandle = NextNotifierHandle();
}

TWaveInput::~TWaveInput() {
    // The owner is meant to stop capture first. If it did not, a back end thread would go on
    // filling freed buffers and posting to a dead object: close the device all the same.
    if (FWaveIn != 0) {
        FActive = false;
        CloseDevice();
    }
}

void TWaveInput::SetActive(bool value) {
    if (value && FWaveIn != 0) {
        return; // already capturing: opening again would lose the open device
    }
    FActive = value;
    if (value) {
        FActive = OpenDevice();
    } else {
        CloseDevice();
    }
}

void TWaveInput::WndProc(QEvent* message) {
    const auto* notice = static_cast<const TWaveInNotice*>(message);
    if (FWaveIn == 0 || notice->Handle != FWaveIn || FClosing) {
        return;
    }
    if (notice->Status == MMSYSERR_NOERROR) {
        BufferDone(notice->Header);
        return;
    }
    // The input has ended by itself. The owner hears of it through this notice, with Active
    // already false, and the device is closed right after.
    const QString text = QString::fromStdString(FBackend.InputEndedText(notice->Status));
    FActive = false;
    WAVEHDR* header = notice->Header;
    if (header == nullptr) {
        header = &FHeaders[static_cast<std::size_t>(FNextHeader)];
        header->dwBytesRecorded = 0;
    }
    BufferDone(header);
    if (FOnInputEnded) {
        FOnInputEnded(this, text);
    } else {
        ShowWaveError(text);
    }
}

void TWaveInput::BufferDone(WAVEHDR* header) {
    if (FOnWaveAudioIn) {
        FOnWaveAudioIn(this, header);
    }
    if (FActive) {
        AddNextBuffer();
    } else {
        CloseDevice();
    }
}

bool TWaveInput::OpenDevice() {
    FNextHeader = 0;
    HWAVEIN handle = 0;
    if (FBackend.Open(&handle, FDeviceID, &WaveFormat, FNotifier.get()) != MMSYSERR_NOERROR) {
        FWaveIn = 0;
        std::string text = FBackend.OpenErrorText();
        ShowWaveError(text.empty()
                          ? QStringLiteral("Could not open the input device for recording.")
                          : QString::fromStdString(text));
        return false;
    }
    FWaveIn = handle;
    if (!AllocBuffers()) {
        CloseDevice();
        return false;
    }
    InitHeaders();
    bool prepared = FBackend.Prepare(FWaveIn, &FHeaders[0]) == MMSYSERR_NOERROR;
    if (prepared) {
        prepared = FBackend.Prepare(FWaveIn, &FHeaders[1]) == MMSYSERR_NOERROR;
    }
    if (!prepared) {
        CloseDevice();
        ShowWaveError(QStringLiteral("Error preparing header for recording."));
        return false;
    }
    if (!AddNextBuffer()) {
        CloseDevice();
        return false;
    }
    if (FBackend.Start(FWaveIn) != MMSYSERR_NOERROR) {
        CloseDevice();
        ShowWaveError(QStringLiteral("Error starting wave record."));
        return false;
    }
    if (!AddNextBuffer()) {
        CloseDevice();
        return false;
    }
    return true;
}

bool TWaveInput::AllocBuffers() {
    for (auto& buffer : FBuffers) {
        if (FBufferSize > 0) {
            try {
                buffer = std::make_unique_for_overwrite<std::uint8_t[]>(
                    static_cast<std::size_t>(FBufferSize));
            } catch (const std::bad_alloc&) {
                buffer.reset();
            }
        }
        if (!buffer) {
            ShowWaveError(QStringLiteral("Error allocating wave buffer memory."));
            return false;
        }
    }
    return true;
}

void TWaveInput::FreeBuffers() {
    for (auto& buffer : FBuffers) {
        buffer.reset();
    }
}

void TWaveInput::InitHeaders() {
    const std::int32_t align =
        WaveFormat.Format.nBlockAlign > 0 ? WaveFormat.Format.nBlockAlign : 1;
    const auto length = static_cast<std::uint32_t>(FBufferSize - FBufferSize % align);
    for (std::size_t i = 0; i < FHeaders.size(); ++i) {
        std::memset(&FHeaders[i], 0, sizeof FHeaders[i]);
        FHeaders[i].dwBufferLength = length;
        FHeaders[i].lpData = FBuffers[i].get();
    }
}

bool TWaveInput::AddNextBuffer() {
    if (FBackend.AddBuffer(FWaveIn, &FHeaders[static_cast<std::size_t>(FNextHeader)]) !=
        MMSYSERR_NOERROR) {
        ShowWaveError(QStringLiteral("Error adding buffer."));
        return false;
    }
    FNextHeader = 1 - FNextHeader;
    return true;
}

void TWaveInput::CloseDevice() {
    if (FWaveIn == 0 || FClosing) {
        return;
    }
    // An error box keeps dispatching notices: none of them may reach the owner or re-enter
    // the close while it runs.
    FClosing = true;
    const HWAVEIN handle = FWaveIn;
    if (FBackend.Reset(handle) != MMSYSERR_NOERROR) {
        ShowWaveError(QStringLiteral("Error in waveInReset"));
    }
    if (FBackend.Unprepare(handle, &FHeaders[0]) != MMSYSERR_NOERROR) {
        ShowWaveError(QStringLiteral("Error in waveInUnprepareHeader (1)"));
    }
    if (FBackend.Unprepare(handle, &FHeaders[1]) != MMSYSERR_NOERROR) {
        ShowWaveError(QStringLiteral("Error in waveInUnprepareHeader (2)"));
    }
    FreeBuffers();
    if (FBackend.Close(handle) != MMSYSERR_NOERROR) {
        ShowWaveError(QStringLiteral("Error closing input device."));
    }
    FWaveIn = 0;
    FActive = false;
    FClosing = false;
}

void FillDeviceList(QStringList& list, TCaptureBackend& backend) {
    list.clear();
    for (const TInputEntry& entry : ListInputs(backend)) {
        list.append(entry.Text);
    }
}

std::vector<TInputEntry> ListInputs(TCaptureBackend& backend) {
    std::vector<TInputEntry> inputs{{QStringLiteral("[Wave mapper]"), {}}};
    const unsigned count = backend.GetNumDevs();
    for (unsigned i = 0; i < count; ++i) {
        // A failed query leaves the name empty; the line stays, so that positions still map
        // to device numbers.
        const TCaptureDevice device = backend.GetDevice(static_cast<int>(i));
        inputs.push_back({QString::fromStdString(device.Description), device.Name});
    }
    return inputs;
}

void PrintWaveError(const QString& text) {
    std::fprintf(stderr, "Error: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TWaveInput::ShowWaveError(const QString& text) {
    if (FShowWaveError) {
        FShowWaveError(text);
    } else {
        PrintWaveError(text);
    }
}

} // namespace orlavec
