/*
 * Adds, queries and removes autostart desktop entries in a scratch folder through SetStartupEntry
 * and IsStartupEntry. What was written is read back with GLib's parsers and checked by the
 * desktop-file-validate tool, so the tests do not depend on the program's own reader alone.
 * Handwritten entries, blocked paths and an unusable executable path then probe the query and its
 * result codes. The last test needs no scratch folder: it checks how CurrentStartupEntry derives
 * the name and location from the environment.
 */
#include "platform/StartupEntry.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace orlavec;
namespace fs = std::filesystem;

namespace {

class StartupEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array, not a pointer to a literal, because mkdtemp overwrites the X characters in
        // place. Root is taken from it afterwards.
        char pattern[] = "/tmp/orlavec-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Root = pattern;
        // The folder is not created here, so adding the first entry has to create it.
        Entry.AutostartDir = Root + "/config/autostart";
        Entry.ExecutablePath = "/opt/orlavec/bin/orlavec";
        Entry.Name = "orlavec";
    }
    void TearDown() override { fs::remove_all(Root); }

    void WriteEntry(const std::string& text) {
        fs::create_directories(Entry.AutostartDir);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before anyone reads it. Opening it also truncates, which lets a loop reuse the same
        // path.
        std::ofstream(Entry.FilePath()) << text;
    }

    bool Present() {
        // Starts as true so that a query that forgets to set it fails the tests that expect false.
        // The query must report Ok even when the entry is absent or unreadable as a key file.
        bool present = true;
        EXPECT_EQ(IsStartupEntry(Entry, present), TStartupResult::Ok);
        return present;
    }

    // What a desktop reads from the file: GLib's key-file and shell-quoting parsers.
    std::vector<std::string> ExecAsADesktopReadsIt() {
        GKeyFile* file = g_key_file_new();
        std::vector<std::string> words;
        if (g_key_file_load_from_file(file, Entry.FilePath().c_str(), G_KEY_FILE_NONE, nullptr)) {
            // Two layers are undone in order: this call resolves the key file's backslash escapes,
            // then g_shell_parse_argv resolves the quotes.
            gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
            gchar** argv = nullptr;
            if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
                for (gchar** a = argv; *a != nullptr; ++a) {
                    std::string w = *a;
                    // The desktop turns "%%" into "%" after splitting.
                    for (auto p = w.find("%%"); p != std::string::npos; p = w.find("%%", p + 1)) {
                        w.erase(p, 1);
                    }
                    words.push_back(w);
                }
                g_strfreev(argv);
            }
            // g_free accepts null, which covers a file without an Exec key.
            g_free(exec);
        }
        g_key_file_free(file);
        return words;
    }

    std::string Root;
    TStartupEntry Entry;
};

class StartupPathTest : public StartupEntryTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(StartupPathTest, AnyPathRoundTripsAsOneWordAndValidates) {
    Entry.ExecutablePath = GetParam();
    EXPECT_FALSE(Present());
    ASSERT_EQ(SetStartupEntry(Entry, true), TStartupResult::Ok);
    EXPECT_TRUE(Present());
    EXPECT_EQ(ExecAsADesktopReadsIt(), std::vector<std::string>{GetParam()});
    // Single quotes are enough, since this path is built from the scratch folder and the fixed
    // name. The awkward characters of the parameter are inside the file only.
    const std::string validate =
        "desktop-file-validate '" + Entry.FilePath() + "' > /dev/null 2>&1";
    // The result is 0 only if the tool is installed and accepts the entry.
    EXPECT_EQ(std::system(validate.c_str()), 0) << Entry.FilePath();
    ASSERT_EQ(SetStartupEntry(Entry, false), TStartupResult::Ok);
    EXPECT_FALSE(Present());
    EXPECT_FALSE(fs::exists(Entry.FilePath()));
}

// Each path holds something that quoting, key-file escapes or "%" codes could alter, such as a
// blank, a quote, "$", a backslash or a backtick. The plain path and the non-ASCII one must come
// through unchanged too.
INSTANTIATE_TEST_SUITE_P(Paths, StartupPathTest,
                         ::testing::Values("/opt/orlavec/bin/orlavec", "/home/me/My Tools/orlavec",
                                           "/tmp/a\"b", "/tmp/$HOME/x", "/tmp/back\\slash",
                                           "/tmp/100%/x", "/tmp/it's", "/tmp/x; rm -rf ~",
                                           "/tmp/`id`", "/tmp/ leading blank", "/tmp/é ü"));

// Quoted and unquoted forms both count, so the parsed word is compared, not the raw text.
// Different case, an extra argument, a disabling key, the wrong group or an open quote each make
// the entry count as absent.
TEST_F(StartupEntryTest, OnlyThisExactPathCountsAsPresent) {
    struct {
        const char* Text;
        bool Present;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/opt/orlavec/bin/orlavec\n", true},
        {"[Desktop Entry]\nExec=\"/opt/orlavec/bin/orlavec\"\n", true},
        {"[Desktop Entry]\nExec=/OPT/orlavec/bin/orlavec\n", false},
        {"[Desktop Entry]\nExec=/opt/orlavec/bin/orlavec --minimized\n", false},
        {"[Desktop Entry]\nExec=/opt/orlavec/bin/orlavec\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/opt/orlavec/bin/orlavec\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"[Other]\nExec=/opt/orlavec/bin/orlavec\n", false},
        {"[Desktop Entry]\nExec=\"/opt/orlavec/bin/orlavec\n", false},
        {"\x01\x02\xff garbage", false},
    };
    for (const auto& c : cases) {
        WriteEntry(c.Text);
        EXPECT_EQ(Present(), c.Present) << c.Text;
    }
}

TEST_F(StartupEntryTest, AddingRewritesAnEntryForAnotherPath) {
    WriteEntry("[Desktop Entry]\nExec=/somewhere/else/orlavec\n");
    EXPECT_FALSE(Present());
    ASSERT_EQ(SetStartupEntry(Entry, true), TStartupResult::Ok);
    EXPECT_TRUE(Present());
}

TEST_F(StartupEntryTest, TwoNamesHaveTwoEntries) {
    TStartupEntry other = Entry;
    other.Name = "orlavec-studio";
    other.ExecutablePath = "/opt/orlavec/bin/orlavec-studio";
    ASSERT_EQ(SetStartupEntry(Entry, true), TStartupResult::Ok);
    // The query for the second name must not be satisfied by the first one's file, and removing
    // the first must leave the second in place.
    bool present = false;
    EXPECT_EQ(IsStartupEntry(other, present), TStartupResult::Ok);
    EXPECT_FALSE(present);
    ASSERT_EQ(SetStartupEntry(other, true), TStartupResult::Ok);
    ASSERT_EQ(SetStartupEntry(Entry, false), TStartupResult::Ok);
    EXPECT_EQ(IsStartupEntry(other, present), TStartupResult::Ok);
    EXPECT_TRUE(present);
}

TEST_F(StartupEntryTest, Failures) {
    // Something other than a file at the entry's path.
    fs::create_directories(Entry.FilePath());
    bool present = true;
    EXPECT_EQ(IsStartupEntry(Entry, present), TStartupResult::WrongType);
    EXPECT_FALSE(present);
    EXPECT_EQ(SetStartupEntry(Entry, true), TStartupResult::WriteFailed);
    // The order matters: the folder has to go before a plain file can take its name.
    fs::remove_all(Entry.AutostartDir);
    // A file where the folder should be: the folder cannot be opened or made.
    fs::create_directories(Root + "/config");
    std::ofstream(Entry.AutostartDir) << "not a folder";
    EXPECT_EQ(SetStartupEntry(Entry, true), TStartupResult::NotOpened);
    EXPECT_EQ(SetStartupEntry(Entry, false), TStartupResult::NotOpened);
    // A path no desktop can run.
    fs::remove(Entry.AutostartDir);
    Entry.ExecutablePath = "/tmp/line\nbreak";
    EXPECT_EQ(SetStartupEntry(Entry, true), TStartupResult::WriteFailed);
    EXPECT_FALSE(fs::exists(Entry.FilePath()));
}

TEST(StartupEntryLocation, FollowsXdgConfigHomeAndTheExecutableName) {
    setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    // The ".bin" suffix is dropped from the name, while "B" below has none and stays whole.
    TStartupEntry e = CurrentStartupEntry("/usr/local/bin/orlavec.bin");
    EXPECT_EQ(e.Name, "orlavec");
    EXPECT_EQ(e.FilePath(), "/srv/cfg/autostart/orlavec.desktop");
    // A relative value counts as unset, so the location falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/me", 1);
    e = CurrentStartupEntry("/usr/bin/B");
    EXPECT_EQ(e.FilePath(), "/home/me/.config/autostart/B.desktop");
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
