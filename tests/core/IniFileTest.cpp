/*
 * Checks ini handling in two layers. Tables first drive the functions that work on text in memory:
 * finding a value, replacing one, and parsing an integer, with each replacement read back through
 * the finder so that reader and writer must agree. The fixture tests then go through TIniFile on
 * real files in a temporary folder, where defaults, permissions, links, failed writes and leftover
 * temporaries matter. A last seeded test writes values into random bytes and reads them back.
 */
#include "core/IniFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlavec;
using namespace std::string_literals;
using orlavec::test::ReadBytes;
using orlavec::test::TTempFolder;
using orlavec::test::WriteBytes;

namespace {

// ---- reading ----

struct FindCase {
    // Becomes the test's name through the lambda that ends the table, so it must be unique there
    // and hold only letters, digits or underscores.
    const char* Name;
    // A std::string rather than a char pointer, because the BinaryBytes row holds a NUL byte; its
    // s suffix keeps the text that follows.
    std::string Content;
    const char* Section;
    const char* Key;
    // nullopt means the key was not found, which differs from a key found with an empty value:
    // "k=" gives "", a bare "k" gives nullopt.
    std::optional<std::string> Expected;
};

class IniFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(IniFindTest, FindsWhatTheProfileReaderFinds) {
    const FindCase& c = GetParam();
    EXPECT_EQ(IniFindValue(c.Content, c.Section, c.Key), c.Expected);
}

// Builds the values longer than the reading limit: 2,000 characters must come back as these 1,000
// plus 23 more.
const std::string kThousand(1000, 'a');

// Names compare without case. Names in the file lose spaces and tabs around them, while names in
// the query lose spaces only, so "\tDevice" finds nothing. One matching outer pair of quotes comes
// off the value, and what stood inside keeps its blanks. The first section of a given name is the
// only one searched: with k in [s] and j in a later [S], j is not found. The limit is 1,023
// characters, not bytes, and applies after unquoting, so the opening quote does not use up one of
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFindTest,
    ::testing::Values(
        FindCase{"Plain", "[Input]\r\nDevice=3\r\n", "Input", "Device", "3"},
        FindCase{"CaseOfNames", "[INPUT]\nDEVICE=3\n", "input", "device", "3"},
        FindCase{"ValueKeepsCase", "[a]\nk=AbC\n", "A", "K", "AbC"},
        FindCase{"BlanksAroundEverything", "  [ \tInput\t ]  \r\n \t Device \t=\t 3 \t\r\n",
                 "Input", "Device", "3"},
        FindCase{"QueryNamesLoseSpaces", "[Input]\nDevice=3\n", "  Input ", " Device  ", "3"},
        FindCase{"QueryNamesKeepTabs", "[Input]\nDevice=3\n", "Input", "\tDevice", std::nullopt},
        FindCase{"DoubleQuotes", "[s]\nk= \"  x y  \" \n", "s", "k", "  x y  "},
        FindCase{"SingleQuotes", "[s]\nk='x'\n", "s", "k", "x"},
        FindCase{"OnlyOuterQuotes", "[s]\nk=\"'x'\"\n", "s", "k", "'x'"},
        FindCase{"MismatchedQuotes", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
        FindCase{"LoneQuote", "[s]\nk=\"\n", "s", "k", "\""},
        FindCase{"EmptyQuotes", "[s]\nk=\"\"\n", "s", "k", ""},
        FindCase{"EmptyValue", "[s]\nk=\n", "s", "k", ""},
        FindCase{"NoEqualsGivesNothing", "[s]\nk\n", "s", "k", std::nullopt},
        FindCase{"MissingKey", "[s]\nk=1\n", "s", "j", std::nullopt},
        FindCase{"MissingSection", "[s]\nk=1\n", "t", "k", std::nullopt},
        FindCase{"KeyBeforeAnySection", "k=1\n[s]\nj=2\n", "s", "k", std::nullopt},
        FindCase{"FirstDuplicateKeyWins", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        FindCase{"FirstDuplicateSectionWins", "[s]\nk=1\n[t]\n[S]\nk=2\nj=3\n", "s", "k", "1"},
        FindCase{"LaterDuplicateSectionIgnored", "[s]\nk=1\n[S]\nj=3\n", "s", "j", std::nullopt},
        FindCase{"CommentIsNoKey", "[s]\n;k=1\nk=2\n", "s", "k", "2"},
        FindCase{"CommentQuery", "[s]\n;k=1\n", "s", ";k", std::nullopt},
        FindCase{"SemicolonInValue", "[s]\nk=;x\n", "s", "k", ";x"},
        FindCase{"EqualsInValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
        FindCase{"SectionWithoutBracket", "[s\nk=1\n", "s", "k", "1"},
        FindCase{"TextAfterBracketIgnored", "[s]k=1\n", "s", "k", std::nullopt},
        FindCase{"BracketInName", "[Orlavec[1]]\nk=1\n", "Orlavec[1]", "k", "1"},
        FindCase{"EmptySectionName", "[]\nk=1\n", "", "k", "1"},
        FindCase{"EmptyKeyNeverFound", "[s]\n=1\n", "s", "", std::nullopt},
        FindCase{"NoLineEndAtEnd", "[s]\nk=1", "s", "k", "1"},
        FindCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
        FindCase{"CutAt1023", "[s]\nk=" + kThousand + kThousand + "\n", "s", "k",
                 kThousand + std::string(23, 'a')},
        FindCase{"QuotesGoBeforeTheCut", "[s]\nk=\"" + kThousand + "bbbbbbbbbbbbbbbbbbbbbbbc\"\n",
                 "s", "k", kThousand + std::string(23, 'b')},
        // 1,022 ASCII characters then "é" (2 bytes) then more: the cut keeps the whole "é".
        FindCase{"CutCountsCharacters", "[s]\nk=" + std::string(1022, 'a') + "\xC3\xA9" + "zz\n",
                 "s", "k", std::string(1022, 'a') + "\xC3\xA9"},
        FindCase{"BinaryBytes", "[s]\n\x01\x02\xFF=\x00\x7F\nk=\x80\x81\n"s, "s", "k", "\x80\x81"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- writing ----

struct ReplaceCase {
    const char* Name;
    std::string Content;
    const char* Section;
    const char* Key;
    const char* Value;
    std::string Expected;
    const char* ReadBack = nullptr; // when reading trims or unquotes what was written
};

class IniReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(IniReplaceTest, ChangesOnlyWhatItMust) {
    const ReplaceCase& c = GetParam();
    const std::string updated = IniReplaceValue(c.Content, c.Section, c.Key, c.Value);
    EXPECT_EQ(updated, c.Expected);
    // A null ReadBack means Value must come back unchanged. A key that cannot be found gives
    // nullopt, which equals no string, so this also fails when the write lands where the reader
    // does not look.
    EXPECT_EQ(IniFindValue(updated, c.Section, c.Key),
              std::string(c.ReadBack != nullptr ? c.ReadBack : c.Value));
}

// An existing key is changed where it stands, keeping its spelling and the blanks before the value
// but not those after it. A new key goes after the last non-blank line of the first matching
// section, comments included, so the blank line before the next header stays. A new section goes
// to the end behind one blank line, which is added only if there is none. Empty content gets CRLF,
// while content that uses LF alone keeps LF. A last line without an end gets one before anything
// is added.
INSTANTIATE_TEST_SUITE_P(
    Table, IniReplaceTest,
    ::testing::Values(
        ReplaceCase{"NewFile", "", "Orlavec", "Top", "174", "[Orlavec]\r\nTop=174\r\n"},
        ReplaceCase{"NamesWrittenTrimmed", "", " s ", " k ", " v", "[s]\r\nk= v\r\n", "v"},
        ReplaceCase{"ReplaceWhereItStands", "; c\r\n[s]\r\na=1\r\nk=old\r\nb=2\r\n", "S", "K",
                    "new", "; c\r\n[s]\r\na=1\r\nk=new\r\nb=2\r\n"},
        ReplaceCase{"ReplaceKeepsSpellingAndAlignment", "[s]\n  Key  =   old  \nz=1\n", "s", "key",
                    "x", "[s]\n  Key  =   x\nz=1\n"},
        ReplaceCase{"ReplaceLineWithoutEquals", "[s]\n  k  \n", "s", "k", "v", "[s]\n  k=v\n"},
        ReplaceCase{"ReplaceEmptyValue", "[s]\r\nk=\r\n", "s", "k", "v", "[s]\r\nk=v\r\n"},
        ReplaceCase{"AddKeyAtEndOfSection", "[s]\na=1\n\n[t]\nb=2\n", "s", "k", "v",
                    "[s]\na=1\nk=v\n\n[t]\nb=2\n"},
        ReplaceCase{"AddKeyAfterSectionComment", "[s]\na=1\n; last\n\n[t]\n", "s", "k", "v",
                    "[s]\na=1\n; last\nk=v\n\n[t]\n"},
        ReplaceCase{"AddKeyToEmptySection", "[s]\r\n[t]\r\n", "s", "k", "v",
                    "[s]\r\nk=v\r\n[t]\r\n"},
        ReplaceCase{"AddKeyToLastLineWithoutEnd", "[s]\r\na=1", "s", "k", "v",
                    "[s]\r\na=1\r\nk=v\r\n"},
        ReplaceCase{"AddSectionWithBlankLine", "[s]\na=1\n", "t", "k", "v",
                    "[s]\na=1\n\n[t]\nk=v\n"},
        ReplaceCase{"AddSectionAfterBlankLine", "[s]\r\na=1\r\n\r\n", "t", "k", "v",
                    "[s]\r\na=1\r\n\r\n[t]\r\nk=v\r\n"},
        ReplaceCase{"AddSectionAfterLineWithoutEnd", "[s]\na=1", "t", "k", "v",
                    "[s]\na=1\n\n[t]\nk=v\n"},
        ReplaceCase{"FirstDuplicateSectionWritten", "[s]\na=1\n[S]\nk=2\n", "s", "k", "v",
                    "[s]\na=1\nk=v\n[S]\nk=2\n"},
        ReplaceCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "2",
                    "\xEF\xBB\xBF[s]\r\nk=2\r\n"},
        ReplaceCase{"QuotedValueReadsWithoutQuotes", "", "s", "k", "'x'", "[s]\r\nk='x'\r\n", "x"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each refused name or value would read back differently or not at all. "a=b" would read as key a,
// ";k" as a comment and "[k" as a header. A leading tab is dropped from the name in the file but
// not from the query, so the two would no longer match.
TEST(IniCanWriteTest, RefusesWhatCannotReadBack) {
    EXPECT_TRUE(IniCanWrite("Input", "ShellHigh", "C:\\Tools\\alarm.exe /x"));
    // An empty section name is accepted because "[]" can be found, but a key of spaces trims to an
    // empty key, which never is.
    EXPECT_TRUE(IniCanWrite("", "k", ""));
    EXPECT_FALSE(IniCanWrite("s", "k", "two\nlines"));
    EXPECT_FALSE(IniCanWrite("s", "k", "cr\r"));
    // The length is passed so that the NUL is part of the string; from the literal alone it would
    // be just "nul", which can be written.
    EXPECT_FALSE(IniCanWrite("s", "k", std::string("nul\0", 4)));
    EXPECT_FALSE(IniCanWrite("s\n", "k", "v"));
    EXPECT_FALSE(IniCanWrite("s", "a=b", "v"));
    EXPECT_FALSE(IniCanWrite("s", "  ", "v"));
    EXPECT_FALSE(IniCanWrite("s", ";k", "v"));
    EXPECT_FALSE(IniCanWrite("s", "[k", "v"));
    EXPECT_FALSE(IniCanWrite("s", "\tk", "v"));
    EXPECT_FALSE(IniCanWrite("\ts", "k", "v"));
}

// ---- numbers ----

struct IntCase {
    const char* Text;
    // nullopt stands for text that is no integer or does not fit; ReadInteger then returns the
    // caller's default.
    std::optional<int> Expected;
};

class IniParseIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniParseIntegerTest, ReadsLikeStrToIntDef) {
    EXPECT_EQ(IniParseInteger(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// Hexadecimal is taken as 32 bits and reinterpreted as signed, so $FFFFFFFF is -1 and 0x80000000
// is INT_MIN, while a 33rd bit is refused. Decimal must fit an int, so 2147483648 is refused. A
// minus may precede $ but not 0x. Leading spaces pass; trailing ones do not.
INSTANTIATE_TEST_SUITE_P(
    Table, IniParseIntegerTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"180", 180}, IntCase{"-5", -5}, IntCase{"+7", 7},
                      IntCase{"007", 7}, IntCase{"0x20", 32}, IntCase{"0X1f", 31},
                      IntCase{"$20", 32}, IntCase{"$fF", 255}, IntCase{"-$10", -16},
                      IntCase{"$FFFFFFFF", -1}, IntCase{"0x80000000", INT_MIN},
                      IntCase{"$100000000", std::nullopt}, IntCase{"0x", std::nullopt},
                      IntCase{"$", std::nullopt}, IntCase{"0x-1", std::nullopt},
                      IntCase{"-0x10", std::nullopt}, IntCase{"x10", std::nullopt},
                      IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", std::nullopt},
                      IntCase{"-2147483648", INT_MIN}, IntCase{"-2147483649", std::nullopt},
                      IntCase{"99999999999999999999999", std::nullopt}, IntCase{"  5", 5},
                      IntCase{"5 ", std::nullopt}, IntCase{"", std::nullopt},
                      IntCase{"-", std::nullopt}, IntCase{"yes", std::nullopt},
                      IntCase{"1e3", std::nullopt}, IntCase{"12a", std::nullopt},
                      IntCase{"1.5", std::nullopt}));

// ---- the file ----

class IniFileTest : public ::testing::Test {
protected:
    // Must stay declared before File, whose initializer calls Folder.Path: members are initialized
    // in order of declaration.
    TTempFolder Folder;
    // Only a path: the file does not exist until a test writes it, which the tests of defaults and
    // of the first write rely on.
    std::string File = Folder.Path("Orlavec.ini");
};

TEST_F(IniFileTest, ReadsDefaultsWithoutFile) {
    const TIniFile ini(File);
    EXPECT_EQ(ini.ReadString("Input", "DelaiHigh", "00h00m00s100ms"), "00h00m00s100ms");
    EXPECT_EQ(ini.ReadInteger("Input", "Device", -1), -1);
    EXPECT_TRUE(ini.ReadBool("Input", "Record", true));
    EXPECT_FALSE(std::filesystem::exists(File));
}

TEST_F(IniFileTest, DefaultLosesTrailingSpacesOnly) {
    const TIniFile ini(File);
    // Trimming stops at the tab: the two spaces after it go, while the space before it and the
    // leading spaces stay.
    EXPECT_EQ(ini.ReadString("s", "k", "  x \t  "), "  x \t");
}

TEST_F(IniFileTest, ReadsTypedValues) {
    WriteBytes(File, "[Input]\r\nThreshold=0x20\r\nDevice=7\r\nBad=12a\r\nHuge=4294967296\r\n"
                     "Record=2\r\nNo=yes\r\nOff=0\r\n");
    const TIniFile ini(File);
    EXPECT_EQ(ini.ReadInteger("input", "threshold", 25), 32);
    EXPECT_EQ(ini.ReadInteger("Input", "Device", -1), 7);
    EXPECT_EQ(ini.ReadInteger("Input", "Bad", 25), 25);
    // 4294967296 is 2^32 and does not fit an int, so the default comes back rather than a wrapped
    // 0.
    EXPECT_EQ(ini.ReadInteger("Input", "Huge", 25), 25);
    EXPECT_TRUE(ini.ReadBool("Input", "Record", false));
    // Asked with both defaults because "yes" is no number: only two different answers show that
    // the default is returned and not a fixed result.
    EXPECT_FALSE(ini.ReadBool("Input", "No", false));
    EXPECT_TRUE(ini.ReadBool("Input", "No", true));
    EXPECT_FALSE(ini.ReadBool("Input", "Off", true));
}

TEST_F(IniFileTest, WritesReplaceAtomicallyAndKeepTheRest) {
    // The comment, the blank line and the spaces around "x = y" would show a writer that formats
    // the file anew instead of changing one line.
    const std::string before = "; settings\n[Orlavec]\nTop=1\n\n[Other]\nx = y\n";
    WriteBytes(File, before);
    ::chmod(File.c_str(), 0640);
    TIniFile ini(File);
    ASSERT_TRUE(ini.WriteInteger("orlavec", "Top", -20));
    ASSERT_TRUE(ini.WriteBool("Input", "Record", true));
    EXPECT_EQ(ReadBytes(File),
              "; settings\n[Orlavec]\nTop=-20\n\n[Other]\nx = y\n\n[Input]\nRecord=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(File.c_str(), &st), 0);
    // Replacing the file puts a new one under its name, so the old mode has to be carried over.
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::size_t entries = 0;
    // Counting every entry catches a leftover temporary whatever its name; only the ini file
    // itself may remain.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Root())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
    const std::string real = Folder.Path("real.ini");
    WriteBytes(real, "[s]\nk=1\n");
    ASSERT_EQ(::symlink(real.c_str(), File.c_str()), 0);
    TIniFile ini(File);
    ASSERT_TRUE(ini.WriteString("s", "k", "2"));
    // A rename onto the link's own path would turn the link into a regular file and leave the
    // target old, so both the link and the target's bytes are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(File));
    EXPECT_EQ(ReadBytes(real), "[s]\nk=2\n");
}

TEST_F(IniFileTest, NeverTouchesAReadOnlyFile) {
    const std::string before = "[Input]\r\nDevice=3\r\n";
    WriteBytes(File, before);
    ::chmod(File.c_str(), 0444);
    TIniFile ini(File);
    EXPECT_TRUE(IsReadOnlyFile(File));
    // Renaming over a file needs write access to its folder, not to the file, so the system alone
    // would not stop the replacement. The refusal has to come from looking at the file's mode.
    EXPECT_FALSE(ini.WriteInteger("Input", "Device", 4));
    EXPECT_EQ(ReadBytes(File), before);
    EXPECT_EQ(ini.WriteErrorMessage(), "Ne peut écrire dans " + File);
    EXPECT_FALSE(ini.LastError().empty());
}

TEST_F(IniFileTest, ReportsAFolderThatDoesNotExist) {
    TIniFile ini(Folder.Path("missing/Orlavec.ini"));
    EXPECT_FALSE(ini.WriteString("s", "k", "v"));
    EXPECT_FALSE(ini.LastError().empty());
    // A write does not create the folders on its path.
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("missing")));
}

TEST_F(IniFileTest, ReportsAFolderWithoutWriteAccess) {
    ::chmod(Folder.Root().c_str(), 0555);
    // A superuser writes into any folder: the write is tried by a child process that has
    // become the unprivileged user "nobody" (as CI runs the tests as root).
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child must leave through _exit on every path. Returning would carry it on into the test
    // runner, with the remaining tests run twice and the parent's folder object destroyed in both
    // processes.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The groups go first and the user last, since after setuid the process no longer has the
        // right to change its groups. A run without root skips this, as the folder's mode already
        // binds it.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        TIniFile ini(File);
        // A failed expectation in the child would be recorded only in the child's memory, so the
        // result travels in the exit status.
        const bool written = ini.WriteString("s", "k", "v");
        ::_exit(written ? 1 : ini.LastError().empty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit; a child ended by a signal has to fail
    // here first.
    ASSERT_TRUE(WIFEXITED(status));
    // 1: written; 2: refused without a reason; 3: could not become "nobody".
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(File));
}

TEST_F(IniFileTest, RefusesALineBreakAndLeavesTheFile) {
    WriteBytes(File, "[s]\nk=1\n");
    TIniFile ini(File);
    // Written as it is, this value would put a second line "b=2" into the section and so set
    // another key.
    EXPECT_FALSE(ini.WriteString("s", "k", "a\nb=2"));
    EXPECT_EQ(ReadBytes(File), "[s]\nk=1\n");
}

TEST_F(IniFileTest, SeveralValuesGoInOneReplacementOrNotAtAll) {
    const std::string before = "[s]\r\nb=0\r\n; note\r\n";
    WriteBytes(File, before);
    TIniFile ini(File);
    // The first and third values could be written; the line break in the second must hold them
    // back too.
    EXPECT_FALSE(ini.WriteValues({{"s", "a", "1"}, {"s", "b", "2\n"}, {"t", "c", "3"}}));
    EXPECT_EQ(ReadBytes(File), before);
    ASSERT_TRUE(ini.WriteValues({{"s", "a", "1"}, {"s", "b", "2"}, {"t", "c", "3"}}));
    // b changes in place, a goes below the section's last comment, and [t] is appended behind a
    // blank line.
    EXPECT_EQ(ReadBytes(File), "[s]\r\nb=2\r\n; note\r\na=1\r\n\r\n[t]\r\nc=3\r\n");
}

// A writer killed before its rename leaves its temporary; the next write takes away those of
// writers that are gone, and no other.
TEST_F(IniFileTest, TemporariesOfWritersThatAreGoneAreRemoved) {
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child still holds its process number and could pass for a
    // living writer.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Follows the form of TIniFile's temporary names, with the writer's process number after
    // "tmp-". If that form changes, these three names must change with it.
    const std::string stale = Folder.Path(".Orlavec.ini.tmp-" + std::to_string(gone) + "-0");
    const std::string live = Folder.Path(".Orlavec.ini.tmp-1-0"); // init never goes
    // Its writer is gone as well, but it belongs to another ini file, so a write to Orlavec.ini
    // must leave it alone.
    const std::string other = Folder.Path(".Other.ini.tmp-" + std::to_string(gone) + "-0");
    for (const std::string& path : {stale, live, other}) {
        WriteBytes(path, "[s]\nk=half");
    }
    WriteBytes(File, "[s]\nk=1\n");
    TIniFile ini(File);
    ASSERT_TRUE(ini.WriteString("s", "k", "2"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(ReadBytes(File), "[s]\nk=2\n");
}

TEST_F(IniFileTest, LongValueReadsCut) {
    TIniFile ini(File);
    // The length limit belongs to reading: a write of 10,000 characters is accepted, and only the
    // value read back is cut.
    ASSERT_TRUE(ini.WriteString("s", "k", std::string(10000, 'v')));
    EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(1023, 'v'));
}

// Any bytes load, and a value written into them reads back.
class IniGarbageTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(IniGarbageTest, LoadsAndTakesAWrite) {
    // The generator's sequence for a given seed is fixed by the C++ standard, so a failing seed
    // gives the same bytes again.
    std::mt19937 random(GetParam());
    // Bytes that mean something to the parser, with the UTF-8 byte order mark and a two-byte
    // character. The s suffix keeps the NUL and all that follows it.
    const std::string alphabet = "[]=;\"' \t\r\n\v\0\xEF\xBB\xBF\xC3\xA9kKsS0x$-"s;
    std::string garbage;
    const std::size_t size = random() % 3000;
    for (std::size_t i = 0; i < size; ++i) {
        // About half the bytes come from the alphabet, so that headers, quotes and line ends turn
        // up often; purely random bytes would seldom form any.
        garbage += (random() % 2 == 0) ? alphabet[random() % alphabet.size()]
                                       : static_cast<char>(random() % 256);
    }
    TTempFolder folder;
    const std::string file = folder.Path("g.ini");
    WriteBytes(file, garbage);
    TIniFile ini(file);
    (void)ini.ReadString("s", "k", "d");
    (void)ini.ReadInteger("S", "K", 5);
    ASSERT_TRUE(ini.WriteString("s", "k", "value"));
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "value");
    ASSERT_TRUE(ini.WriteInteger("new section", "n", 42));
    EXPECT_EQ(ini.ReadInteger("NEW SECTION", "N", 0), 42);
    // Read once more because the second write rebuilt the file: adding a section must not disturb
    // the earlier value.
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "value");
}

// The end of the range is excluded, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, IniGarbageTest, ::testing::Range(1u, 41u));

} // namespace
