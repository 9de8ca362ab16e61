#pragma once

#include "audio/convert/CaptureConverter.h"
#include "audio/convert/Converter.h"

#include <sndfile.h>

#include <memory>

namespace orlavec {

// A recording in any format that libsndfile reads, in the capture format: one in that format
// already (from a pipe, say) as it is stored, any other through TCaptureConverter.
class TSndFileReader final : public TConverter {
public:
    TSndFileReader();
    ~TSndFileReader() override;
    TSndFileReader(const TSndFileReader&) = delete;
    TSndFileReader& operator=(const TSndFileReader&) = delete;

    bool Open(int fd, std::int64_t start, const std::string& name, std::string& error) override;
    bool Next(std::vector<std::uint8_t>& block, std::string& error) override;
    bool PassThrough() const override { return FRaw != nullptr; }

private:
    std::unique_ptr<SNDFILE, TSndFileCloser> FRaw; // a recording in the capture format
    std::unique_ptr<TCaptureConverter> FConverter; // any other
};

// A reader made here, for a program or a test that links the converter in.
std::unique_ptr<TConverter> NewCaptureConverter(std::string& error);

} // namespace orlavec
