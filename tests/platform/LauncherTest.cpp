/*
 * Launches small shell scripts through ShellOpen and LaunchEvent and checks what the started
 * program received, by reading a file it writes. The fixture puts a recording script in a
 * temporary folder and names the output file in the OUT environment variable, which the script
 * inherits. The script writes its arguments, then its ORLAVEC_ variables, then END, and
 * WaitForLines polls until that marker is there. Failed starts are judged by the reason text in
 * the returned outcome instead. PATH and the current folder belong to the whole process, so a test
 * that changes one puts the old value back at its end.
 */
#include "platform/Launcher.h"
#include "platform/DateTimeText.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace orlavec;

namespace {

// The ASSERT macros return from this helper only, so a caller carries on after a failure here. The
// file has to be closed before it is launched: Linux refuses to execute a file that is still open
// for writing.
void WriteScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    ASSERT_TRUE(
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Waits for a file the child writes, up to a generous limit, and returns its lines.
QStringList WaitForLines(const QString& path) {
    // 1000 rounds of 10 ms give the child about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
        QFile f(path);
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            // The END line tells finished output from none at all: a script that got no arguments
            // still writes "END\n", which comes back as an empty list.
            if (data.endsWith("END\n")) {
                // "a\nEND\n" splits into "a", "END" and "", so two removals leave just "a". An
                // empty argument survives as an empty string, because only the tail is cut.
                QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
                lines.removeLast(); // after the final newline
                lines.removeLast(); // END
                return lines;
            }
        }
        QThread::msleep(10);
    }
    // ASSERT macros cannot be used in a function that returns a value. The recorded failure
    // matters, since the empty list returned next could equal what a test expects.
    ADD_FAILURE() << "no output from the launched program in " << path.toStdString();
    return {};
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder, and
// QTemporaryDir deletes it when the fixture is destroyed.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Out = Dir.filePath(QStringLiteral("args.txt"));
        Script = Dir.filePath(QStringLiteral("record args.sh")); // a blank in the path
        // The quoted "$@" keeps each argument whole, one per line. Sorting the variables makes
        // their order independent of how they were set. The text is built in a .tmp file and
        // renamed within the same folder, so a reader polling for the final name never meets half
        // of it. Tests that expect arguments alone rely on the test process having no ORLAVEC_
        // variables of its own, apart from the ORLAVEC_TEST_ ones filtered out here.
        WriteScript(Script,
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT.tmp\"\n"
                    "env | grep '^ORLAVEC_' | grep -v '^ORLAVEC_TEST_' | sort >> \"$OUT.tmp\"\n"
                    "echo END >> \"$OUT.tmp\"; mv \"$OUT.tmp\" \"$OUT\"\n");
        qputenv("OUT", Out.toUtf8());
    }

    QTemporaryDir Dir;
    QString Out;
    QString Script;
};

struct SplitCase {
    const char* Parameters;
    QStringList Expected;
    // GoogleTest finds this by argument lookup and prints the parameter text for a case, not the
    // raw bytes of the struct.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Parameters; }
};

class LauncherSplitTest : public LauncherTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LauncherSplitTest, ParametersArriveAsShellWordsWithoutAShell) {
    ASSERT_TRUE(ShellOpen(Script, QString::fromUtf8(GetParam().Parameters)));
    EXPECT_EQ(WaitForLines(Out), GetParam().Expected);
}

// The words follow shell quoting but nothing is expanded. "$(touch pwned)" is merely cut at its
// blank into two words, and "*.txt" stays as typed. Adjacent quoted pieces join, so 'it''s' gives
// its. A pair of empty quotes is a word of its own, while blanks alone give no words.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherSplitTest,
    ::testing::Values(SplitCase{"a \"b c\" d", {"a", "b c", "d"}},
                      SplitCase{"; rm -rf x", {";", "rm", "-rf", "x"}},
                      SplitCase{"$(touch pwned) `id` $HOME",
                                {"$(touch", "pwned)", "`id`", "$HOME"}},
                      SplitCase{"", {}}, SplitCase{"  ", {}}, SplitCase{"\"\" x", {"", "x"}},
                      SplitCase{"'single quoted' \"a\"\"b\" c\\ d", {"single quoted", "ab", "c d"}},
                      SplitCase{"'it''s' \"say \\\"hi\\\"\"", {"its", "say \"hi\""}},
                      SplitCase{"*.txt ~ a|b>c", {"*.txt", "~", "a|b>c"}}));

TEST_F(LauncherTest, AnUnmatchedQuoteStartsNothing) {
    // nullopt marks text that cannot be split. It differs from an empty list, which is a valid
    // result and starts the program without arguments.
    EXPECT_EQ(SplitParameters(QStringLiteral("a \"b c")), std::nullopt);
    const TLaunchOutcome outcome = ShellOpen(Script, QStringLiteral("a \"b c"));
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.Reason, "unmatched quote in the parameters");
}

struct FailureCase {
    const char* Name;
    const char* Program; // "%1" is the test's folder
    const char* Parameters;
    const char* Reason;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }
};

class LauncherFailureTest : public LauncherTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Each way a start can fail says why, at once.
TEST_P(LauncherFailureTest, SaysWhyNothingStarted) {
    // Unlike WriteScript this adds no "#!" line and leaves the right to execute to the caller,
    // because those are the two things the failure cases vary.
    const auto write = [this](const char* name, const QByteArray& body, bool executable) {
        QFile f(Dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        ASSERT_TRUE(
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions())));
    };
    write("plain.sh", "#!/bin/sh\necho ran > \"$OUT\"\n", false);
    write("tool", "#!/bin/sh\necho ran > \"$OUT\"\n", true);
    // The interpreter line carries an option, and the expected reason names the path without it.
    write("orphan.sh", "#!/no/such/interpreter -x\necho ran > \"$OUT\"\n", true);
    // With no "#!" line the kernel refuses to execute this text. A shell would fall back to
    // interpreting it, so the expected "exec format error" also shows that no shell steps in.
    write("text-with-x-bit", "echo ran > \"$OUT\"\n", true);
    write("notes.txt", "some notes\n", false);
    // Nothing in PATH but a folder with no desktop opener in it.
    const QByteArray oldPath = qgetenv("PATH");
    // The no-bin folder is never created, so every PATH lookup comes up empty. No assertion that
    // could return early stands between this line and the one that restores PATH.
    qputenv("PATH", Dir.path().toUtf8() + "/no-bin");
    const QString program =
        QString::fromUtf8(GetParam().Program).replace(QStringLiteral("%1"), Dir.path());
    const TLaunchOutcome outcome = ShellOpen(program, QString::fromUtf8(GetParam().Parameters));
    qputenv("PATH", oldPath);
    EXPECT_FALSE(outcome.Started);
    EXPECT_EQ(outcome.Reason, GetParam().Reason);
}

// Neither plain.sh nor notes.txt may be executed, yet the reasons differ: the first is a script
// lacking a permission, the second a document that needs an opener. The unmatched quote is paired
// with a tool that could run, so the parameters alone must stop it.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherFailureTest,
    ::testing::Values(
        FailureCase{"a path to nothing", "%1/missing/alarm", "", "no such file"},
        FailureCase{"a name not in PATH", "orlavec-no-such-program", "", "not found in PATH"},
        FailureCase{"a command line in the program field", "%1/tool --loud", "",
                    "no such file (a command line: its parameters go in Parameters)"},
        FailureCase{"a script without the right to run", "%1/plain.sh", "", "not executable"},
        FailureCase{"an unmatched quote", "%1/tool", "'open", "unmatched quote in the parameters"},
        FailureCase{"a missing interpreter", "%1/orphan.sh", "",
                    "its interpreter /no/such/interpreter is missing"},
        FailureCase{"a text with the right to run", "%1/text-with-x-bit", "", "exec format error"},
        FailureCase{"a document without an opener", "%1/notes.txt", "",
                    "no desktop opener (xdg-open) to open it"},
        FailureCase{"nothing at all", "", "", "no program given"}));

TEST_F(LauncherTest, NothingTheParametersSpellIsRun) {
    const QString victim = Dir.filePath(QStringLiteral("x"));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(ShellOpen(Script, QStringLiteral("; rm -rf ") + victim +
                                      QStringLiteral(" && touch ") +
                                      Dir.filePath(QStringLiteral("pwned"))));
    // The seven words are ";", "rm", "-rf", the victim path, "&&", "touch" and the pwned path.
    // Waiting for them first also means the script has finished its work before the files are
    // checked.
    EXPECT_EQ(WaitForLines(Out).size(), 7);
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("pwned"))));
}

TEST_F(LauncherTest, BareNamesAreFoundInPath) {
    const QByteArray oldPath = qgetenv("PATH");
    // The old PATH stays behind the test folder because the recorder script itself needs env,
    // grep, sort and mv.
    qputenv("PATH", Dir.path().toUtf8() + ":" + oldPath);
    ASSERT_TRUE(QFile::rename(Script, Dir.filePath(QStringLiteral("orlavec-test-recorder"))));
    EXPECT_EQ(ResolveExecutable(QStringLiteral("orlavec-test-recorder")),
              Dir.filePath(QStringLiteral("orlavec-test-recorder")));
    ASSERT_TRUE(ShellOpen(QStringLiteral("orlavec-test-recorder"), QStringLiteral("one")));
    EXPECT_EQ(WaitForLines(Out), QStringList{QStringLiteral("one")});
    qputenv("PATH", oldPath);
}

TEST_F(LauncherTest, EventDataReachesTheEnvironment) {
    ASSERT_TRUE(ShellOpen(Script, QString(),
                          {{QStringLiteral("ORLAVEC_EVENT"), QStringLiteral("High")},
                           {QStringLiteral("ORLAVEC_LEVEL"), QStringLiteral("253")}}));
    // The expected order is the script's sort order, not the order in which the variables were
    // passed.
    EXPECT_EQ(WaitForLines(Out), (QStringList{QStringLiteral("ORLAVEC_EVENT=High"),
                                              QStringLiteral("ORLAVEC_LEVEL=253")}));
}

TEST_F(LauncherTest, AFiredEventCarriesItsDataInTheEnvironment) {
    const TLaunchRequest request{Script.toStdString(), "x \"y z\"", "Down", 2, 25};
    ASSERT_TRUE(LaunchEvent(request, QStringLiteral("Monitor of Null Output")));
    // Arguments come before variables because the script writes them first. The level 2 and
    // threshold 25 of the request arrive as decimal text.
    EXPECT_EQ(WaitForLines(Out),
              (QStringList{QStringLiteral("x"), QStringLiteral("y z"),
                           QStringLiteral("ORLAVEC_DEVICE=Monitor of Null Output"),
                           QStringLiteral("ORLAVEC_EVENT=Down"), QStringLiteral("ORLAVEC_LEVEL=2"),
                           QStringLiteral("ORLAVEC_THRESHOLD=25")}));
}

TEST_F(LauncherTest, DoesNotWaitForTheChildAndLeavesNoZombie) {
    const QString fifo = Dir.filePath(QStringLiteral("gate"));
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString waiter = Dir.filePath(QStringLiteral("waiter.sh"));
    // The child blocks until the test opens the gate: ShellOpen must return before that.
    WriteScript(waiter, "read line < \"$1\"; printf '%s\\nEND\\n' \"$line\" > \"$OUT.tmp\"; "
                        "mv \"$OUT.tmp\" \"$OUT\"\n");
    // The quotes keep the path one word. Opening a FIFO for reading blocks until a writer appears,
    // so a ShellOpen that waited for its child would hang here instead of failing.
    ASSERT_TRUE(ShellOpen(waiter, QLatin1Char('"') + fifo + QLatin1Char('"')));
    QFile gate(fifo);
    // This open blocks in turn until the child has the reading end open, so the line written next
    // has a reader.
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.write("opened\n");
    gate.close();
    EXPECT_EQ(WaitForLines(Out), QStringList{QStringLiteral("opened")});
    // The launched program was never our child: there is nothing to reap.
    errno = 0;
    // With WNOHANG, waitpid gives 0 for a child still running and a process id for one that has
    // ended. Only -1 with ECHILD means this process has no children at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LauncherTest, OtherTextsGoToTheDesktopOpener) {
    const QString opener = Dir.filePath(QStringLiteral("xdg-open"));
    WriteScript(opener, "printf '%s\\n' \"$@\" > \"$OUT.tmp\"; echo END >> \"$OUT.tmp\"; "
                        "mv \"$OUT.tmp\" \"$OUT\"\n");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", Dir.path().toUtf8() + ":" + oldPath);
    const QString document = Dir.filePath(QStringLiteral("notes.txt"));
    QFile(document).open(QIODevice::WriteOnly);
    // A text that starts with "-" is a file name in the current folder, never an option of
    // the opener's.
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    // The path is read back after the change because the system may spell it differently from
    // Dir.path() when a symbolic link lies on the way.
    const QString current = QDir::currentPath() + QLatin1Char('/');
    QFile(current + QStringLiteral("-notes.txt")).open(QIODevice::WriteOnly);
    QFile(current + QStringLiteral("--help")).open(QIODevice::WriteOnly);
    struct Case {
        QString Text;
        QString Opened;
    } cases[] = {
        {document, document},
        {Dir.path(), Dir.path()},
        {QStringLiteral("https://example.org/a b"), QStringLiteral("https://example.org/a b")},
        {QStringLiteral("-notes.txt"), current + QStringLiteral("-notes.txt")},
        {QStringLiteral("--help"), current + QStringLiteral("--help")}};
    for (const Case& c : cases) {
        // Without this, WaitForLines would accept the output of the previous round. The opener
        // records all its arguments, so a single expected line also proves that the parameters
        // were dropped and that the blank in the web address did not split it.
        QFile::remove(Out);
        EXPECT_EQ(ResolveExecutable(c.Text), QString());
        ASSERT_TRUE(ShellOpen(c.Text, QStringLiteral("ignored words")));
        EXPECT_EQ(WaitForLines(Out), QStringList{c.Opened});
    }
    QDir::setCurrent(oldCurrent);
    qputenv("PATH", oldPath);
}

TEST(Launcher, AnEmptyProgramStartsNothing) {
    EXPECT_FALSE(ShellOpen(QString(), QStringLiteral("a b")).Started);
    EXPECT_EQ(ResolveExecutable(QString()), QString());
}

TEST(MonotonicClock, CountsMilliseconds) {
    TMonotonicClock clock;
    const std::uint32_t a = clock.GetTickCount();
    QThread::msleep(20);
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 14 it still
    // gives 20. Only a lower bound is checked, as a sleep may last longer than asked.
    const std::uint32_t elapsed = clock.GetTickCount() - a;
    EXPECT_GE(elapsed, 20u);
}

TEST(DateTimeText, ShortDateSpaceLongTimeWithoutZone) {
    // No other part of this date and time contains "05", so finding it below shows that the
    // seconds are printed.
    const QDateTime when(QDate(2026, 12, 16), QTime(13, 4, 5));
    const QString text = DateTimeText(when);
    const QLocale locale = QLocale::system();
    EXPECT_TRUE(
        text.startsWith(locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("05"))) << text.toStdString(); // seconds shown
    EXPECT_FALSE(text.contains(when.timeZoneAbbreviation())) << text.toStdString();
}

} // namespace
