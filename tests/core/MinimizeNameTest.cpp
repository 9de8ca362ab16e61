/*
 * Checks how MinimizeName shortens a path until the caller's width function reports that it fits.
 * Steps makes nothing fit, which exposes the full sequence of candidates; the table test gives
 * each candidate a width and checks where the sequence stops. The separator also selects the path
 * style: with a backslash a leading "C:" is a drive, with a slash a colon is an ordinary
 * character.
 */
#include "core/MinimizeName.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

using namespace orlavec;

namespace {

// Every text measured, in order, when nothing fits.
std::vector<std::string> Steps(const std::string& path, char separator) {
    std::vector<std::string> measured;
    // A limit of 0 against a constant width of 1 rejects each candidate, so the search runs to its
    // end.
    const std::string result = MinimizeName(
        path, 0,
        [&](const std::string& s) {
            measured.push_back(s);
            return 1;
        },
        separator);
    // The final result is appended by hand because the bare file name is returned without being
    // measured. If it were measured too, it would stand twice at the end of the list.
    measured.push_back(result);
    return measured;
}

TEST(MinimizeNameTest, GivesWayDirectoryByDirectoryThenDriveThenMarker) {
    // Folders go from the left, next to the root, so the ones nearest the file survive longest.
    EXPECT_EQ(Steps("C:\\A\\B\\C\\file.exe", '\\'),
              (std::vector<std::string>{"C:\\A\\B\\C\\file.exe", "C:\\...\\B\\C\\file.exe",
                                        "C:\\...\\C\\file.exe", "C:\\...\\file.exe",
                                        "...\\file.exe", "file.exe"}));
    // The leading slash plays the part of the drive: it stays in front of the marker until the
    // folders are used up.
    EXPECT_EQ(
        Steps("/home/user/music/orlavec", '/'),
        (std::vector<std::string>{"/home/user/music/orlavec", "/.../user/music/orlavec",
                                  "/.../music/orlavec", "/.../orlavec", ".../orlavec", "orlavec"}));
}

TEST(MinimizeNameTest, CutsDirectoriesWhoseNamesStartWithADot) {
    // The folder .a begins like the "..." marker but must still be cut as a folder of its own.
    EXPECT_EQ(
        Steps("/.a/.config/x/orlavec", '/'),
        (std::vector<std::string>{"/.a/.config/x/orlavec", "/.../.config/x/orlavec",
                                  "/.../x/orlavec", "/.../orlavec", ".../orlavec", "orlavec"}));
}

TEST(MinimizeNameTest, LeavesAPathWithoutFolderAlone) {
    // With neither folder nor drive there is nothing to cut, so the name comes back without a
    // single measurement.
    EXPECT_EQ(Steps("file.exe", '\\'), (std::vector<std::string>{"file.exe"}));
    EXPECT_EQ(Steps("C:file.exe", '\\'), (std::vector<std::string>{"C:file.exe", "file.exe"}));
}

// ":" belongs to names here: a file or folder named with it is never cut there, and no
// "drive" is taken off the front.
TEST(MinimizeNameTest, AColonIsPartOfNamesInSlashPaths) {
    EXPECT_EQ(Steps("/rec/take 12:30.wav", '/'),
              (std::vector<std::string>{"/rec/take 12:30.wav", "/.../take 12:30.wav",
                                        ".../take 12:30.wav", "take 12:30.wav"}));
    // No leading slash here, so "a:" is simply the first folder and the marker replaces it with no
    // root before it.
    EXPECT_EQ(Steps("a:/b:c/x:y", '/'),
              (std::vector<std::string>{"a:/b:c/x:y", ".../b:c/x:y", ".../x:y", "x:y"}));
}

struct FitCase {
    int MaxWidth;
    const char* Expected;
};

class MinimizeNameFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(MinimizeNameFitTest, StopsAtTheFirstThatFits) {
    // The bare file name is given the largest width, 500, to show that it is returned whatever its
    // width.
    const std::map<std::string, int> widths = {
        {"C:\\A\\B\\C\\file.exe", 400}, {"C:\\...\\B\\C\\file.exe", 350},
        {"C:\\...\\C\\file.exe", 316},  {"C:\\...\\file.exe", 250},
        {"...\\file.exe", 200},         {"file.exe", 500}};
    const auto width = [&](const std::string& s) {
        const auto found = widths.find(s);
        if (found == widths.end()) {
            // A candidate outside the table fails the test; the huge width then rejects it so that
            // the search can go on.
            ADD_FAILURE() << "unexpected candidate " << s;
            return INT_MAX;
        }
        return found->second;
    };
    EXPECT_EQ(MinimizeName("C:\\A\\B\\C\\file.exe", GetParam().MaxWidth, width, '\\'),
              GetParam().Expected);
}

// The limit is inclusive: 400 keeps the full path, while 399 moves on to the candidate of width
// 350. Likewise 316 still fits and 315 falls through to 250.
INSTANTIATE_TEST_SUITE_P(Table, MinimizeNameFitTest,
                         ::testing::Values(FitCase{400, "C:\\A\\B\\C\\file.exe"},
                                           FitCase{399, "C:\\...\\B\\C\\file.exe"},
                                           FitCase{316, "C:\\...\\C\\file.exe"},
                                           FitCase{315, "C:\\...\\file.exe"},
                                           FitCase{249, "...\\file.exe"},
                                           // The file name stays whole even when it does not fit.
                                           FitCase{100, "file.exe"}));

} // namespace
