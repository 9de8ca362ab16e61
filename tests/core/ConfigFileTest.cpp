/*
 * Checks where the settings file is looked for, how its values are read with their defaults, and
 * what a save leaves on disk. Tables cover the choice of path and the forms of a delay, while the
 * other tests work on real files in temporary folders and mostly compare whole contents byte by
 * byte. A load takes the window's keys from the section it is given and the rest from [Input]; a
 * save changes known keys in place and keeps foreign lines. The longest test kills a saving
 * process again and again to show that a save happens wholly or not at all.
 */
#include "core/ConfigFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlavec;
using orlavec::test::ReadBytes;
using orlavec::test::TTempFolder;
using orlavec::test::WriteBytes;

namespace {

// The order of a directory iteration is unspecified, so the names are sorted before a test
// compares them. The list is how a leftover temporary file is noticed.
std::vector<std::string> FolderEntries(const TTempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Exe is the input, and the other two are what must be derived from it.
struct PathCase {
    const char* Exe;
    const char* Ini;
    const char* Section;
};

class ConfigNameTest : public ::testing::TestWithParam<PathCase> {};

// Only the last extension of the file name is dropped: orlavec.x.bin gives orlavec.x, and the dot
// in the folder name my.app is not touched. A bare name stays relative.
TEST_P(ConfigNameTest, FollowsTheExecutable) {
    EXPECT_EQ(IniPathForExe(GetParam().Exe), GetParam().Ini);
    EXPECT_EQ(WindowSectionName(GetParam().Exe), GetParam().Section);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigNameTest,
    ::testing::Values(PathCase{"/opt/orlavec/orlavec", "/opt/orlavec/orlavec.ini", "orlavec"},
                      PathCase{"/opt/Orlavec.exe", "/opt/Orlavec.ini", "Orlavec"},
                      PathCase{"/opt/B.exe", "/opt/B.ini", "B"},
                      PathCase{"/opt/my.app/orlavec", "/opt/my.app/orlavec.ini", "orlavec"},
                      PathCase{"/opt/orlavec.x.bin", "/opt/orlavec.x.ini", "orlavec.x"},
                      PathCase{"orlavec", "orlavec.ini", "orlavec"}));

struct LocationCase {
    const char* Name;
    TConfigLocation Where;
    // Origin is the file beside the executable from which the per-user file starts. It is empty if
    // there is no such file or if that file is itself the one in use.
    TConfigFile Expected;
};

class ConfigLocationTest : public ::testing::TestWithParam<LocationCase> {};

// The file beside the executable is chosen if its folder can be written and the file is either
// missing or writable. Otherwise the per-user folder is used: XDG_CONFIG_HOME if it is an absolute
// path, else .config below HOME. If neither variable gives a place, the path beside the executable
// is all that is left, writable or not.
TEST_P(ConfigLocationTest, ChoosesAFileThatCanBeSaved) {
    const TConfigFile file = ConfigFilePath(GetParam().Where);
    EXPECT_EQ(file.Path, GetParam().Expected.Path);
    EXPECT_EQ(file.Origin, GetParam().Expected.Origin);
}

// Where: exe, beside exists, beside writable, folder writable, XDG_CONFIG_HOME, HOME.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigLocationTest,
    ::testing::Values(LocationCase{"ExistingWritableFile",
                                   {"/opt/o/orlavec", true, true, true, "/x", "/home/u"},
                                   {"/opt/o/orlavec.ini", ""}},
                      LocationCase{"NoFileInAWritableFolder",
                                   {"/opt/o/orlavec", false, false, true, "/x", "/home/u"},
                                   {"/opt/o/orlavec.ini", ""}},
                      LocationCase{"ExistingFileThatCannotBeChanged",
                                   {"/usr/bin/orlavec", true, false, true, "/x", "/home/u"},
                                   {"/x/orlavec/orlavec.ini", "/usr/bin/orlavec.ini"}},
                      LocationCase{"WritableFileInAFolderThatIsNot",
                                   {"/usr/bin/orlavec", true, true, false, "/x", "/home/u"},
                                   {"/x/orlavec/orlavec.ini", "/usr/bin/orlavec.ini"}},
                      LocationCase{"NoFileInAFolderThatCannotBeWritten",
                                   {"/usr/bin/orlavec", false, false, false, "/x/cfg/", "/home/u"},
                                   {"/x/cfg/orlavec/orlavec.ini", ""}},
                      LocationCase{"EmptyXdg",
                                   {"/usr/bin/orlavec", false, false, false, "", "/home/u"},
                                   {"/home/u/.config/orlavec/orlavec.ini", ""}},
                      LocationCase{"RelativeXdg",
                                   {"/usr/bin/orlavec", false, false, false, "cfg", "/home/u"},
                                   {"/home/u/.config/orlavec/orlavec.ini", ""}},
                      LocationCase{"ExeWithExtension",
                                   {"/usr/bin/B.exe", true, false, false, "/x", ""},
                                   {"/x/orlavec/B.ini", "/usr/bin/B.ini"}},
                      LocationCase{"NoHome",
                                   {"/usr/bin/orlavec", true, false, false, "", ""},
                                   {"/usr/bin/orlavec.ini", ""}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Asks the real file system instead of a table: the answer must be the same before the file exists
// and after.
TEST(ConfigFindTest, PrefersTheExecutablesWritableFolder) {
    TTempFolder folder;
    EXPECT_EQ(FindConfigFile(folder.Path("orlavec")).Path, folder.Path("orlavec.ini"));
    WriteBytes(folder.Path("orlavec.ini"), "[Input]\n");
    EXPECT_EQ(FindConfigFile(folder.Path("orlavec")).Path, folder.Path("orlavec.ini"));
}

// The per-user file reads as its origin until it exists, and its first save starts from it.
TEST(ConfigOriginTest, ReadsTheOriginUntilTheFirstSaveCarriesItOver) {
    TTempFolder folder;
    const std::string origin = folder.Path("orlavec.ini");
    // Neither cfg nor cfg/orlavec exists yet, so the first save has to create both.
    const std::string path = folder.Path("cfg/orlavec/orlavec.ini");
    const std::string before = "; installed\n[Input]\nThreshold=77\nShellHigh=/bin/alarm\n";
    WriteBytes(origin, before);
    TIniFile ini(path, origin);
    EXPECT_EQ(LoadConfigValues(ini, "orlavec", TConfigValues{}).Threshold, 77);
    // The values are loaded before one is changed, because a save writes all of its keys:
    // ShellHigh would otherwise be replaced by its default.
    TConfigValues v = LoadConfigValues(ini, "orlavec", TConfigValues{});
    v.Threshold = 90;
    ASSERT_EQ(SaveConfigValues(ini, "orlavec", v).Outcome, TSaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(origin), before);
    const std::string saved = ReadBytes(path);
    // rfind with position 0 asks whether the text starts with this. The keys the origin lacked
    // follow further down and are of no interest here.
    EXPECT_EQ(saved.rfind("; installed\n[Input]\nThreshold=90\nShellHigh=/bin/alarm\n", 0), 0u)
        << saved;
    // From now on the file itself is read, whatever becomes of the origin.
    WriteBytes(origin, "[Input]\nThreshold=5\n");
    // The origin now says 5, so 90 can only come from the saved file.
    EXPECT_EQ(LoadConfigValues(ini, "orlavec", TConfigValues{}).Threshold, 90);
}

// Each test gets a new object of this class, and with it an empty folder of its own.
class ConfigValuesTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: File needs Folder, and Ini needs File.
    // Another order would use a member before it is built.
    TTempFolder Folder;
    std::string File = Folder.Path("Orlavec.ini");
    TIniFile Ini{File};

    // Only the window's place and size are set here. All other fields keep the defaults of
    // TConfigValues, such as Threshold 25.
    static TConfigValues WindowDefaults() {
        TConfigValues d;
        d.Top = 174;
        d.Left = 421;
        d.Width = 261;
        d.Height = 260;
        return d;
    }
};

TEST_F(ConfigValuesTest, NoFileGivesTheDefaults) {
    // A missing file is no error: each field comes back as it was in the defaults passed in.
    const TConfigValues v = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    EXPECT_EQ(v.Left, 421);
    EXPECT_EQ(v.Top, 174);
    EXPECT_EQ(v.Width, 261);
    EXPECT_EQ(v.Height, 260);
    EXPECT_EQ(v.WindowState, 0);
    EXPECT_EQ(v.Device, -1);
    EXPECT_EQ(v.DeviceName, "");
    EXPECT_TRUE(v.Resume);
    EXPECT_EQ(v.Threshold, 25);
    EXPECT_FALSE(v.Record);
    EXPECT_EQ(v.DelaiHigh, "00h00m00s100ms");
    EXPECT_EQ(v.DelaiDown, "00h00m05s000ms");
    EXPECT_EQ(v.ShellHigh, "");
    EXPECT_EQ(v.ParamDown, "");
    EXPECT_FALSE(v.Notify);
}

TEST_F(ConfigValuesTest, NotificationsAreAWindowSettingThatOlderFilesLeaveOff) {
    WriteBytes(File, "[Orlavec]\nTop=1\n[Input]\nNotify=1\n"); // in the wrong section
    // A Notify in [Input] does not count, so the setting stays off.
    EXPECT_FALSE(LoadConfigValues(Ini, "Orlavec", WindowDefaults()).Notify);
    TConfigValues v = WindowDefaults();
    v.Notify = true;
    ASSERT_EQ(SaveConfigValues(Ini, "Orlavec", v).Outcome, TSaveOutcome::Saved);
    // The key is read from the window's own section, which shows that the save did not put it in
    // [Input].
    EXPECT_EQ(Ini.ReadString("Orlavec", "Notify", ""), "1");
    EXPECT_TRUE(LoadConfigValues(Ini, "Orlavec", WindowDefaults()).Notify);
}

struct DelayCase {
    const char* Value;
    const char* Text; // what the row shows and a save writes
    double Ms;
    // False means that the value could not be read and the default stands in for it.
    bool Converted;
};

class DelaySettingTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelaySettingTest, ReadsTheTimeSpanAndTheShortFormsElseTheDefault) {
    // The default is five seconds, the same text and length as for "5s". For that row and the bad
    // ones Converted alone tells a value that was read from one that was replaced.
    const TDelaySetting d = ReadDelaySetting(GetParam().Value, kDefaultDelaiDown);
    EXPECT_EQ(d.Text, GetParam().Text);
    EXPECT_EQ(d.Ms, GetParam().Ms);
    EXPECT_EQ(d.Converted, GetParam().Converted);
}

// A value already in a full form keeps its text, even with a leading blank or colons. Short forms
// are rewritten: 1m30s is 60000 + 30000 = 90000 ms and becomes 00h01m30s000ms.
INSTANTIATE_TEST_SUITE_P(
    Table, DelaySettingTest,
    ::testing::Values(DelayCase{"00h00m00s250ms", "00h00m00s250ms", 250, true},
                      DelayCase{" 1h00m00s000ms", " 1h00m00s000ms", 3600000, true},
                      DelayCase{"00:00:05.000", "00:00:05.000", 5000, true}, // read as ever
                      DelayCase{"5s", "00h00m05s000ms", 5000, true},
                      DelayCase{"250ms", "00h00m00s250ms", 250, true},
                      DelayCase{"1m30s", "00h01m30s000ms", 90000, true},
                      DelayCase{"2h", "02h00m00s000ms", 7200000, true},
                      DelayCase{"5x", "00h00m05s000ms", 5000, false},
                      DelayCase{"", "00h00m05s000ms", 5000, false},
                      DelayCase{"1_h__m__s___ms", "00h00m05s000ms", 5000, false},
                      DelayCase{"100h", "00h00m05s000ms", 5000, false})); // too long to write

TEST(DelaySettingTest, TheReportNamesTheFileTheKeyTheValueAndWhatIsUsed) {
    EXPECT_EQ(BadDelayMessage("/home/u/orlavec.ini", "DelaiDown", "5x", kDefaultDelaiDown),
              "/home/u/orlavec.ini: DelaiDown=5x is not a delay (write it as 00h00m05s000ms, or "
              "as 5s, 1m30s, 250ms); using 00h00m05s000ms");
    // A long value shows its start only, never cut inside a character.
    const std::string value = std::string(39, 'x') + "\xC3\xA9" + std::string(1000, 'y');
    // The two-byte character takes bytes 40 and 41, so a cut after 40 bytes would split it. The
    // expected text drops it whole and goes from 39 letters straight to the dots.
    const std::string message = BadDelayMessage("/f.ini", "DelaiHigh", value, kDefaultDelaiHigh);
    EXPECT_NE(message.find("DelaiHigh=" + std::string(39, 'x') + "... is not a delay"),
              std::string::npos)
        << message;
}

TEST_F(ConfigValuesTest, ReadsEachKeyFromItsSection) {
    // Section and key names are written in other cases than the program's own, and must be found
    // all the same.
    WriteBytes(File, "[input]\nthreshold=0x20\nRECORD=2\nDevice=7\nShellDown=\"C:\\a b\\x.exe\"\n"
                     "[ORLAVEC]\nWindowState=2\nLeft=-5\nTop=yes\n[B]\nLeft=99\n");
    const TConfigValues v = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    // 0x20 is read as hexadecimal, which makes 32.
    EXPECT_EQ(v.Threshold, 32);
    // Any number other than 0 would do for true; the file says 2.
    EXPECT_TRUE(v.Record);
    EXPECT_EQ(v.Device, 7);
    EXPECT_EQ(v.DeviceName, ""); // a file written before names: the number alone
    // The outer quotes are taken off, while the blank and the backslashes inside stay.
    EXPECT_EQ(v.ShellDown, "C:\\a b\\x.exe");
    EXPECT_EQ(v.WindowState, 2);
    EXPECT_EQ(v.Left, -5);
    // "yes" is not a number, so the default of 174 stands.
    EXPECT_EQ(v.Top, 174);
    EXPECT_EQ(LoadConfigValues(Ini, "B", WindowDefaults()).Left, 99);
}

// The bytes this process has read through read() so far (all descriptors together).
std::uint64_t BytesRead() {
    // Linux keeps this counter for each process, and it includes reads served from the cache.
    // Reading it adds a few bytes of its own, which do not matter beside a megabyte.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    // The fatal assertions of GoogleTest need a function without a result, so the failure is
    // recorded and 0 returned.
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

TEST_F(ConfigValuesTest, ReadsTheFileOnceForAllItsKeys) {
    // A megabyte of blank lines before the keys: a file read for each key is read 15 times.
    const std::string blank(1 << 20, '\n');
    WriteBytes(File, blank + "[Input]\nThreshold=40\nShellDown=x\n");
    // The counter only grows, so the difference between two readings is what the load has read,
    // plus the small cost of the reading itself.
    const std::uint64_t before = BytesRead();
    const TConfigValues v = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    const std::uint64_t read = BytesRead() - before;
    EXPECT_EQ(v.Threshold, 40);
    EXPECT_EQ(v.ShellDown, "x");
    EXPECT_EQ(v.DelaiHigh, "00h00m00s100ms");
    // The lower bound shows that the counter sees the load at all; without it the upper one could
    // pass for nothing. Less than twice the blank part means that the file was not read a second
    // time.
    EXPECT_GE(read, blank.size());
    EXPECT_LT(read, 2 * blank.size());
}

TEST_F(ConfigValuesTest, FirstSaveWritesTheKnownLayout) {
    TConfigValues v = WindowDefaults();
    v.Device = 0;
    v.DeviceName = "alsa_input.usb-Studio_Desk_Microphone-00.mono-fallback";
    v.Threshold = 180;
    v.Record = true;
    v.ShellHigh = "C:\\Tools\\alarm.exe";
    v.ParamHigh = "/loud";
    // There is no file yet, so this fixes the whole layout: CRLF line ends, the window's section
    // first, a blank line between the sections, and flags as 0 or 1. Empty texts still get their
    // line, while Resume gets none.
    const TSaveResult result = SaveConfigValues(Ini, "Orlavec", v);
    EXPECT_EQ(result.Outcome, TSaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(File),
              "[Orlavec]\r\n"
              "Top=174\r\n"
              "Left=421\r\n"
              "Width=261\r\n"
              "Height=260\r\n"
              "WindowState=0\r\n"
              "Notify=0\r\n"
              "\r\n"
              "[Input]\r\n"
              "Device=0\r\n"
              "DeviceName=alsa_input.usb-Studio_Desk_Microphone-00.mono-fallback\r\n"
              "Threshold=180\r\n"
              "Record=1\r\n"
              "DelaiHigh=00h00m00s100ms\r\n"
              "ShellHigh=C:\\Tools\\alarm.exe\r\n"
              "ParamHigh=/loud\r\n"
              "DelaiDown=00h00m05s000ms\r\n"
              "ShellDown=\r\n"
              "ParamDown=\r\n");
    // The load is given plain defaults instead of WindowDefaults(), so that 174 has to come from
    // the file.
    const TConfigValues back = LoadConfigValues(Ini, "Orlavec", TConfigValues{});
    EXPECT_EQ(back.Top, 174);
    EXPECT_EQ(back.Device, 0);
    EXPECT_EQ(back.DeviceName, v.DeviceName);
    EXPECT_EQ(back.Threshold, 180);
    EXPECT_TRUE(back.Record);
    EXPECT_EQ(back.ParamHigh, "/loud");
}

TEST_F(ConfigValuesTest, TextsWithOuterBlanksOrQuotesComeBackUnchanged) {
    TConfigValues v = WindowDefaults();
    v.DelaiHigh = " 1h00m00s000ms"; // the delay field leaves a blank for an empty first digit
    // The reader strips outer quotes, so a text that has its own must be written in a way that
    // brings them back. The same goes for outer blanks, as in ParamHigh.
    v.ShellHigh = "\"/opt/my tools/run\"";
    v.ParamHigh = "--flag ";
    v.DelaiDown = "00h00m05s000ms";
    v.ShellDown = "'x'";
    v.ParamDown = "a \"b\" c";
    ASSERT_EQ(SaveConfigValues(Ini, "Orlavec", v).Outcome, TSaveOutcome::Saved);
    const TConfigValues back = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    EXPECT_EQ(back.DelaiHigh, v.DelaiHigh);
    EXPECT_EQ(back.ShellHigh, v.ShellHigh);
    EXPECT_EQ(back.ParamHigh, v.ParamHigh);
    EXPECT_EQ(back.ShellDown, v.ShellDown);
    EXPECT_EQ(back.ParamDown, v.ParamDown);
    // Plain values keep the plain layout.
    EXPECT_NE(ReadBytes(File).find("DelaiDown=00h00m05s000ms\r\n"), std::string::npos);
    // Quotes within a text, not around it, need no protection and are written as they are.
    EXPECT_NE(ReadBytes(File).find("ParamDown=a \"b\" c\r\n"), std::string::npos);
}

TEST_F(ConfigValuesTest, SaveKeepsForeignLinesAndLineEnds) {
    WriteBytes(File, "# mine\n[Input]\nThreshold = 3\nExtra=1\n");
    // These values are not loaded from the file, so its Threshold of 3 is replaced by the default
    // of 25.
    TConfigValues v = WindowDefaults();
    v.WindowState = 2;
    v.Device = -2;
    ASSERT_EQ(SaveConfigValues(Ini, "Orlavec", v).Outcome, TSaveOutcome::Saved);
    // The value changes in place and the blanks around its equals sign stay. Missing keys follow
    // after the last line of [Input], the missing section goes to the end after a blank line, and
    // the new lines take the file's LF ends.
    EXPECT_EQ(ReadBytes(File),
              "# mine\n[Input]\nThreshold = 25\nExtra=1\nDevice=-2\nDeviceName=\nRecord=0\n"
              "DelaiHigh=00h00m00s100ms\nShellHigh=\nParamHigh=\n"
              "DelaiDown=00h00m05s000ms\nShellDown=\nParamDown=\n\n"
              "[Orlavec]\nTop=174\nLeft=421\nWidth=261\nHeight=260\n"
              "WindowState=2\nNotify=0\n");
}

TEST_F(ConfigValuesTest, ResumingIsTurnedOffInTheFileAndSavingKeepsIt) {
    // The quotes protect the leading blank of the device name, which must survive both the load
    // and the save.
    WriteBytes(File, "[Input]\nResume=0\nDeviceName=\" usb.monitor\"\n");
    TConfigValues v = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    EXPECT_FALSE(v.Resume);
    EXPECT_EQ(v.DeviceName, " usb.monitor");
    ASSERT_EQ(SaveConfigValues(Ini, "Orlavec", v).Outcome, TSaveOutcome::Saved);
    // Loaded again from disk: the Resume=0 put there by hand still holds, although a first save
    // writes no such key.
    v = LoadConfigValues(Ini, "Orlavec", WindowDefaults());
    EXPECT_FALSE(v.Resume);
    EXPECT_EQ(v.DeviceName, " usb.monitor");
}

TEST_F(ConfigValuesTest, ReadOnlyFileIsLeftAloneAndSaidSo) {
    WriteBytes(File, "[Input]\nDevice=3\n");
    ::chmod(File.c_str(), 0444);
    // The folder can still be written, so putting a new file in place of the old one would be
    // possible. The file's own mode must be enough to stop the save.
    const TSaveResult result = SaveConfigValues(Ini, "Orlavec", WindowDefaults());
    EXPECT_EQ(result.Outcome, TSaveOutcome::ReadOnly);
    EXPECT_EQ(result.Message, "Ne peut écrire dans " + File);
    // Only the message is compared word for word. The reason merely has to be there.
    EXPECT_FALSE(result.Reason.empty());
    EXPECT_EQ(ReadBytes(File), "[Input]\nDevice=3\n");
}

TEST_F(ConfigValuesTest, AValueThatCannotBeWrittenLeavesTheOldFileWhole) {
    const std::string before = "; mine\n[Orlavec]\nTop=1\n[Input]\nShellHigh=/bin/old\n";
    WriteBytes(File, before);
    TConfigValues v = WindowDefaults();
    // A line break cannot stand in a value of an INI file, where it would begin a new line.
    v.ShellHigh = "two\nlines"; // the last keys but one: every key before it is valid
    const TSaveResult result = SaveConfigValues(Ini, "Orlavec", v);
    EXPECT_EQ(result.Outcome, TSaveOutcome::Failed);
    EXPECT_EQ(result.Message, "Ne peut écrire dans " + File);
    EXPECT_FALSE(result.Reason.empty());
    // Top is still 1 although its new value was valid: one bad value holds back the whole save.
    EXPECT_EQ(ReadBytes(File), before);
    // The failed save must not leave a temporary file behind either.
    EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"Orlavec.ini"});
}

// The values of one save, all told apart by the save's number.
TConfigValues Generation(int n) {
    // Top carries the number itself, so a reader can tell from the file which save made it.
    TConfigValues v;
    v.Top = n;
    v.Left = n + 1;
    v.Width = n + 2;
    v.Height = n + 3;
    // The state runs through 0, 1 and 2, and the two flags are always opposite: n = 3 gives state
    // 0, Notify off and Record on.
    v.WindowState = n % 3;
    v.Notify = n % 2 == 0;
    v.Device = n + 4;
    v.Threshold = n + 5;
    v.Record = n % 2 == 1;
    // 100 + n % 900 stays between 100 and 999, so the field has three digits for any number: 899
    // gives 999, and 900 starts again at 100.
    v.DelaiHigh = "00h00m00s" + std::to_string(100 + n % 900) + "ms";
    v.ShellHigh = "/opt/high-" + std::to_string(n);
    v.ParamHigh = "--high " + std::to_string(n);
    v.DelaiDown = "00h00m05s" + std::to_string(100 + n % 900) + "ms";
    v.ShellDown = "/opt/down-" + std::to_string(n);
    v.ParamDown = "--down " + std::to_string(n);
    return v;
}

// A writer killed at any moment leaves the file wholly as one save made it, with the other
// lines untouched; the temporary of a killed writer goes with the next save.
TEST(ConfigSaveTest, AKilledSaveLeavesOneWholeFile) {
    TTempFolder folder;
    const std::string file = folder.Path("orlavec.ini");
    const std::string base = "; kept as it is\r\n[orlavec]\r\nTop=0\r\n[Other]\r\nx = y\r\n";
    // What the file holds after save number n, starting from `base`.
    auto contentOf = [&](int n) {
        // The expected bytes come from a real, undisturbed save in a folder of its own. One save
        // from `base` is enough, because each save replaces the values of the one before and
        // leaves the other lines alone.
        TTempFolder scratch;
        WriteBytes(scratch.Path("orlavec.ini"), base);
        TIniFile ini(scratch.Path("orlavec.ini"));
        EXPECT_EQ(SaveConfigValues(ini, "orlavec", Generation(n)).Outcome, TSaveOutcome::Saved);
        return ReadBytes(scratch.Path("orlavec.ini"));
    };
    // The file begins as the whole result of save 0, which matches `last`.
    WriteBytes(file, contentOf(0));

    // The fixed seed gives the same waits in every run. The moment of each kill still depends on
    // how the system schedules the two processes.
    std::mt19937 random(13);
    int last = 0;
    for (int attempt = 0; attempt < 120; ++attempt) {
        // The child must never return into the test, or it would go on running the tests as a
        // second copy. It ends by the kill or, if a save fails, through _exit, which skips the
        // exit handlers and buffers inherited from the parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TIniFile ini(file);
            // Numbering goes on after the last save known to be whole, so Top grows over all the
            // attempts. The loop has no end of its own.
            for (int n = last + 1;; ++n) {
                if (SaveConfigValues(ini, "orlavec", Generation(n)).Outcome !=
                    TSaveOutcome::Saved) {
                    ::_exit(1);
                }
            }
        }
        // Once one save is through, the writer is in the middle of the next ones: it is
        // killed at a random moment of them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A new TIniFile for each look reads what is on disk now. The deadline keeps a child that
        // never saves from holding up the test; the comparison with `last` below then fails.
        while (TIniFile(file).ReadInteger("orlavec", "Top", -1) == last &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The wait is 0 to 4999 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
        // The signal can also be sent to a child that has already ended but not been waited for,
        // so this does not prove that it was still running. The status below does.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Only after this is it certain that the child no longer writes, so the file may be
        // examined.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";

        const std::string now = ReadBytes(file);
        // Several saves may have gone through since `last`, so the number is taken from the file
        // itself and then decides which content is expected.
        const int n = TIniFile(file).ReadInteger("orlavec", "Top", -1);
        ASSERT_GT(n, last) << "no save finished, or one went back in time";
        ASSERT_EQ(now, contentOf(n)) << "after kill " << attempt << " the file is no save's whole";
        // The count is checked after each kill, so temporaries that piled up over the attempts
        // would be noticed: one file and one leftover make 2.
        const std::vector<std::string> entries = FolderEntries(folder);
        // At most the one temporary of the writer just killed.
        ASSERT_LE(entries.size(), 2u);
        // The next child goes on from here, and its first save must differ from what the file
        // holds now.
        last = n;
    }
    TIniFile ini(file);
    // An undisturbed save at the end has to clear away what the last kill may have left, so that
    // the folder holds the file alone.
    ASSERT_EQ(SaveConfigValues(ini, "orlavec", Generation(last + 1)).Outcome, TSaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(file), contentOf(last + 1));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"orlavec.ini"});
}

TEST(ConfigSaveTest, CreatesTheMissingConfigFolder) {
    TTempFolder folder;
    TIniFile ini(folder.Path("cfg/orlavec/orlavec.ini"));
    ASSERT_EQ(SaveConfigValues(ini, "orlavec", TConfigValues{}).Outcome, TSaveOutcome::Saved);
    // The fallback given is 0, so 25 shows that the value was really written.
    EXPECT_EQ(ini.ReadInteger("Input", "Threshold", 0), 25);
}

TEST(ConfigSaveTest, ReportsAnUnwritablePlace) {
    TTempFolder folder;
    test::WriteBytes(folder.Path("file"), "x");
    // The parent of this path is a regular file, so no folder can be made there. That holds
    // whatever permissions the user running the test has.
    TIniFile ini(folder.Path("file/orlavec.ini"));
    const TSaveResult result = SaveConfigValues(ini, "orlavec", TConfigValues{});
    // A place that cannot exist counts as a failure, not as a read-only file.
    EXPECT_EQ(result.Outcome, TSaveOutcome::Failed);
    EXPECT_EQ(result.Message, "Ne peut écrire dans " + folder.Path("file/orlavec.ini"));
}

} // namespace
