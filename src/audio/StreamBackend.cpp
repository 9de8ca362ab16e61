#include "audio/StreamBackend.h"

#include <algorithm>

namespace orlavec {

MMRESULT TBufferQueue::Add(WAVEHDR* header) {
    if ((header->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    if (FEnded != MMSYSERR_NOERROR) {
        Complete(header, 0, FEnded);
        return MMSYSERR_NOERROR;
    }
    FQueue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT TBufferQueue::Unprepare(WAVEHDR* header) {
    MMRESULT result = MMSYSERR_NOERROR;
    const auto it = std::find(FQueue.begin(), FQueue.end(), header);
    if (it != FQueue.end()) {
        if (it == FQueue.begin()) {
            FFilled = 0;
        }
        FQueue.erase(it);
        header->dwFlags &= ~WHDR_INQUEUE;
        result = WAVERR_STILLPLAYING;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return result;
}

void TBufferQueue::CompleteFront(MMRESULT status) {
    WAVEHDR* header = FQueue.front();
    FQueue.pop_front();
    const std::size_t bytes = FFilled;
    FFilled = 0;
    Complete(header, bytes, status);
}

void TBufferQueue::CompleteAll(MMRESULT status) {
    std::size_t filled = FFilled;
    for (WAVEHDR* header : FQueue) {
        Complete(header, filled, status);
        filled = 0;
    }
    FQueue.clear();
    FFilled = 0;
}

void TBufferQueue::Complete(WAVEHDR* header, std::size_t bytes, MMRESULT status) {
    header->dwBytesRecorded = static_cast<std::uint32_t>(bytes);
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostWaveInData(FTarget, FHandle, header, status);
}

void TBufferQueue::End(MMRESULT status) {
    FEnded = status;
    if (FQueue.empty()) {
        PostWaveInData(FTarget, FHandle, nullptr, status);
    }
    CompleteAll(status);
}

MMRESULT PrepareBuffer(WAVEHDR* header) {
    if (header->lpData == nullptr || header->dwBufferLength == 0) {
        return MMSYSERR_INVALPARAM;
    }
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

TCaptureStream* TStreamBackend::Find(HWAVEIN handle) const {
    const auto it = FStreams.find(handle);
    return it == FStreams.end() ? nullptr : it->second.get();
}

void TStreamBackend::AddStream(HWAVEIN handle, std::unique_ptr<TCaptureStream> stream) {
    FStreams.emplace(handle, std::move(stream));
}

MMRESULT TStreamBackend::Prepare(HWAVEIN handle, WAVEHDR* header) {
    return Find(handle) == nullptr ? MMSYSERR_INVALHANDLE : PrepareBuffer(header);
}

MMRESULT TStreamBackend::AddBuffer(HWAVEIN handle, WAVEHDR* header) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->AddBuffer(header);
}

MMRESULT TStreamBackend::Start(HWAVEIN handle) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Start();
}

MMRESULT TStreamBackend::Reset(HWAVEIN handle) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Reset();
}

MMRESULT TStreamBackend::Unprepare(HWAVEIN handle, WAVEHDR* header) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Unprepare(header);
}

MMRESULT TStreamBackend::Close(HWAVEIN handle) {
    return FStreams.erase(handle) == 1 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

} // namespace orlavec
