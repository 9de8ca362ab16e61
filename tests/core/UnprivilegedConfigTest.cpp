// Settings files that this user may not change, as a user without privileges meets them: run
// through tests/support/as-nobody, which drops to the user nobody when started as root and
// gives the path of a folder installed by root in ORLAVEC_TEST_ROOT_INSTALL.
#include "core/ConfigFile.h"
#include "core/IniFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace orlavec;
using orlavec::test::ReadBytes;
using orlavec::test::TTempFolder;
using orlavec::test::WriteBytes;

namespace {

constexpr const char* kInstalled = "; installed\n[Input]\nThreshold=77\n";

class UnprivilegedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::geteuid(), 0u) << "run these through tests/support/as-nobody";
    }
};

// The rename of an atomic write needs the folder: a file that may be written in a folder that
// may not can never be saved in place.
TEST_F(UnprivilegedTest, AWritableFileInAFolderWithoutWriteAccessStaysAsItWas) {
    TTempFolder folder;
    const std::string file = folder.Path("Orlavec.ini");
    WriteBytes(file, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(folder.Root().c_str(), 0555), 0);
    TIniFile ini(file);
    EXPECT_FALSE(ini.WriteString("s", "k", "2"));
    EXPECT_EQ(ReadBytes(file), "[s]\nk=1\n");
}

struct PlaceCase {
    const char* Name;
    // Makes the program's folder in `folder` and gives the executable's path.
    std::function<std::string(const TTempFolder& folder)> Install;
    bool PerUser;        // the per-user file is chosen, with the installed one as origin
    bool ConfigWritable; // the per-user folder may be written
};

class UnprivilegedPlaceTest : public ::testing::TestWithParam<PlaceCase> {
protected:
    void SetUp() override {
        ASSERT_NE(::geteuid(), 0u) << "run these through tests/support/as-nobody";
    }
};

std::string InstallIn(const TTempFolder& folder, mode_t fileMode, mode_t folderMode) {
    const std::string bin = folder.Path("bin");
    std::filesystem::create_directory(bin);
    WriteBytes(bin + "/orlavec.ini", kInstalled);
    ::chmod((bin + "/orlavec.ini").c_str(), fileMode);
    ::chmod(bin.c_str(), folderMode);
    return bin + "/orlavec";
}

// What a user meets, and where their settings go: loaded from the installed file, saved
// where a save succeeds, or a save that cannot be made is said; the installed file is never
// touched.
TEST_P(UnprivilegedPlaceTest, LoadsTheInstalledSettingsAndSavesWhereItCan) {
    const PlaceCase& c = GetParam();
    TTempFolder folder;
    const std::string exe = c.Install(folder);
    if (exe.empty()) {
        GTEST_SKIP() << "no folder installed by root: run through tests/support/as-nobody as root";
    }
    const std::string beside = IniPathForExe(exe);
    const std::string config = folder.Path("config");
    std::filesystem::create_directory(config);
    if (!c.ConfigWritable) {
        ::chmod(config.c_str(), 0555);
    }
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string installed = ReadBytes(beside);

    const TConfigFile file = FindConfigFile(exe);
    const std::string perUser = config + "/orlavec/orlavec.ini";
    EXPECT_EQ(file.Path, c.PerUser ? perUser : beside);
    EXPECT_EQ(file.Origin, c.PerUser ? beside : "");

    TIniFile ini(file.Path, file.Origin);
    TConfigValues v = LoadConfigValues(ini, "orlavec", TConfigValues{});
    EXPECT_EQ(v.Threshold, 77);
    v.Threshold = 123;
    const TSaveResult result = SaveConfigValues(ini, "orlavec", v);
    if (!c.PerUser || c.ConfigWritable) {
        EXPECT_EQ(result.Outcome, TSaveOutcome::Saved) << result.Reason;
        EXPECT_EQ(LoadConfigValues(TIniFile(file.Path), "orlavec", TConfigValues{}).Threshold, 123);
        EXPECT_EQ(LoadConfigValues(TIniFile(file.Path, file.Origin), "orlavec", TConfigValues{})
                      .Threshold,
                  123);
    } else {
        EXPECT_EQ(result.Outcome, TSaveOutcome::Failed);
        EXPECT_EQ(result.Message, "Ne peut écrire dans " + perUser);
        EXPECT_FALSE(std::filesystem::exists(perUser));
    }
    if (c.PerUser) {
        EXPECT_EQ(ReadBytes(beside), installed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnprivilegedPlaceTest,
    ::testing::Values(
        PlaceCase{"WritableFileAndFolder",
                  [](const TTempFolder& f) { return InstallIn(f, 0644, 0755); }, false, true},
        PlaceCase{"FileMarkedReadOnly",
                  [](const TTempFolder& f) { return InstallIn(f, 0444, 0755); }, true, true},
        PlaceCase{"WritableFileInAFolderThatIsNot",
                  [](const TTempFolder& f) { return InstallIn(f, 0644, 0555); }, true, true},
        PlaceCase{"InstalledByRoot",
                  [](const TTempFolder&) {
                      const char* root = std::getenv("ORLAVEC_TEST_ROOT_INSTALL");
                      return root == nullptr ? std::string() : std::string(root) + "/orlavec";
                  },
                  true, true},
        PlaceCase{"NowhereToSave", [](const TTempFolder& f) { return InstallIn(f, 0444, 0555); },
                  true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
