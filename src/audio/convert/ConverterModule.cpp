// orlavec-convert.so: the converter, with libswresample and the libraries it brings, apart
// from the executable, so that only a replay that resamples loads them.
#include "audio/convert/CaptureConverter.h"

orlavec::TConverter* OrlavecNewConverter() {
    return new orlavec::TCaptureConverter();
}
