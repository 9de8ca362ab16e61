#include "core/Utf8Text.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

// Text stays as it is; each byte that is not part of UTF-8 becomes one U+FFFD.
TEST(Utf8Text, OnlyBytesThatAreNotUtf8AreReplaced) {
    const struct {
        const char* Bytes;
        const char* Text;
        const char* What;
    } cases[] = {
        {"plain.wav", "plain.wav", "ASCII"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "UTF-8"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5", "UTF-8 beyond the BMP"},
        {"caf\xE9.wav", "caf\xEF\xBF\xBD.wav", "Latin-1"},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", "bytes that never start UTF-8"},
        {"cut\xC3", "cut\xEF\xBF\xBD", "a cut sequence"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "an overlong slash"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "past U+10FFFF"},
        {"", "", "nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidUtf8(c.Bytes), c.Text) << c.What;
    }
}

} // namespace
