/*
 * Checks how version values become the text of an about box. Each test builds a TVersionInfo in
 * memory, so no file is read, passes it to FillAboutVersion, and looks at the Show flag and the
 * texts that come back. A table drives the joined version line, and two small helpers for the link
 * and the file line are checked last.
 */
#include "core/VersionInfoText.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

// Returned by value, so a test can alter its own copy. HasRoot is left at its default, which the
// filling test relies on to get Show true.
TVersionInfo Orlavec() {
    TVersionInfo info;
    info.Present = true;
    info.Translations.push_back({0x040C,
                                 0x04E4,
                                 {{"CompanyName", "Maker"},
                                  {"FileDescription", "Audio signal detector"},
                                  {"FileVersion", "1.0.0.1"},
                                  {"InternalName", "www.example.org"},
                                  {"LegalCopyright", "(c) Maker"},
                                  {"OriginalFilename", ""},
                                  {"ProductName", "Orlavec"},
                                  {"ProductVersion", "1.0"},
                                  {"Comments", ""},
                                  {"LegalTrademarks", ""}}});
    return info;
}

TEST(VersionInfoTextTest, FillsEveryLineFromItsKey) {
    const TAboutVersionFill fill = FillAboutVersion(Orlavec());
    ASSERT_TRUE(fill.Show);
    EXPECT_EQ(fill.Texts.CompanyName, "Maker");
    EXPECT_EQ(fill.Texts.ProductName, "Orlavec");
    EXPECT_EQ(fill.Texts.FileDescription, "Audio signal detector");
    EXPECT_EQ(fill.Texts.VersionLine, "Version 1.0 (Build 1.0.0.1)");
    EXPECT_EQ(fill.Texts.LegalCopyright, "(c) Maker");
    EXPECT_EQ(fill.Texts.InternalName, "www.example.org");
    EXPECT_EQ(fill.Texts.Comments, "");
    EXPECT_EQ(fill.Texts.OriginalFilename, "");
    EXPECT_EQ(fill.Texts.LegalTrademarks, "");
}

struct LineCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Strings;
    const char* Expected;
};

class VersionLineTest : public ::testing::TestWithParam<LineCase> {};

// The cases pin the joining: without a product version the line keeps its leading space, as in "
// (Build 2.3)". The lower-case "productversion" key must still be found, and its explicit length
// of 8 carries the NUL and "junk" into the string, so that the cut after "1.0" is really tested.
TEST_P(VersionLineTest, JoinsTheTwoVersions) {
    TVersionInfo info;
    info.Present = true;
    info.Translations.push_back({0x0409, 0x04B0, GetParam().Strings});
    EXPECT_EQ(FillAboutVersion(info).Texts.VersionLine, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionLineTest,
    ::testing::Values(LineCase{"Both",
                               {{"ProductVersion", "1.0"}, {"FileVersion", "1.0.0.1"}},
                               "Version 1.0 (Build 1.0.0.1)"},
                      LineCase{"OnlyFileVersion", {{"FileVersion", "2.3"}}, " (Build 2.3)"},
                      LineCase{"OnlyProductVersion", {{"ProductVersion", "2"}}, "Version 2"},
                      LineCase{"EmptyProductVersion",
                               {{"ProductVersion", ""}, {"FileVersion", "4"}},
                               " (Build 4)"},
                      LineCase{"ValueEndsAtNul",
                               {{"productversion", std::string("1.0\0junk", 8)}},
                               "Version 1.0"},
                      LineCase{"Neither", {{"CompanyName", "x"}}, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The new translation goes in front of the full one. CompanyName must then come back empty, which
// shows that missing keys are not looked up in the second translation.
TEST(VersionInfoTextTest, UsesTheFirstTranslationOnly) {
    TVersionInfo info = Orlavec();
    info.Translations.insert(info.Translations.begin(),
                             {0x0409, 0x04B0, {{"ProductName", "First"}}});
    const TAboutVersionFill fill = FillAboutVersion(info);
    EXPECT_EQ(fill.Texts.ProductName, "First");
    EXPECT_EQ(fill.Texts.CompanyName, "");
}

// Having no information at all still shows the box, while information that is present but lacks a
// translation or its root does not.
TEST(VersionInfoTextTest, ShowsOnlyWhatCanBeShown) {
    EXPECT_TRUE(FillAboutVersion(TVersionInfo{}).Show); // no information: empty lines
    EXPECT_EQ(FillAboutVersion(TVersionInfo{}).Texts.VersionLine, "");
    TVersionInfo noTranslation;
    noTranslation.Present = true;
    EXPECT_FALSE(FillAboutVersion(noTranslation).Show);
    TVersionInfo noRoot = Orlavec();
    noRoot.HasRoot = false;
    EXPECT_FALSE(FillAboutVersion(noRoot).Show);
}

TEST(VersionInfoTextTest, BuildsTheLinkAndTheFileLine) {
    EXPECT_EQ(AboutLinkAddress("www.example.org"), "http://www.example.org/");
    EXPECT_EQ(AboutFileLine("01/02/2024 10:11:12", "487.0 Ko"), "01/02/2024 10:11:12 (487.0 Ko)");
}

} // namespace
