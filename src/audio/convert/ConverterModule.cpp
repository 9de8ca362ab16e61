// orlavec-convert.so: libsndfile, and the converter with libswresample and the libraries they
// bring, apart from the executable, so that only a replay that needs them loads them.
#include "audio/convert/SndFileReader.h"

orlavec::TConverter* OrlavecNewConverter() {
    return new orlavec::TSndFileReader();
}
