/*
 * Checks a masked text field in two steps: how an edit mask is translated into Qt's input mask,
 * and what the field gives back once text is set or typed. The translation is tested alone through
 * TranslateEditMask. The other tests set one time mask on a TMaskEdit, read its text and pass it
 * to ParseTimeSpan, because blanks must keep their places for the parser to read the right digits.
 */
#include "dialogs/MaskEdit.h"
#include "core/TimeSpan.h"

#include <QtTest>

using namespace orlavec;

class TMaskEditTest : public QObject {
    Q_OBJECT

private slots:
    // Positions has one letter for each place in the field, e for editable and l for literal, so
    // "00/00/0000" gives "eeleeleeee". Marks such as ! and > take no place. Without the parts
    // after the semicolons, the blank is an underscore and literals are saved.
    void Translates_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("inputMask");
        QTest::addColumn<QChar>("blank");
        QTest::addColumn<bool>("saveLiterals");
        QTest::addColumn<QString>("positions");
        // Required and optional digits swap; letters that Qt reads as mask characters are
        // quoted so that they stay literals.
        QTest::newRow("delay") << "!90h00m00s000ms;_"
                               << "09\\h99m99s999ms;_" << QChar('_') << true << "eeleeleeleeell";
        QTest::newRow("date") << "00/00/0000;1;_"
                              << "99/99/9999;_" << QChar('_') << true << "eeleeleeee";
        QTest::newRow("code") << ">LL-aa\\0;0;*"
                              << ">AA-nn\\0;*" << QChar('*') << false << "eeleel";
        QTest::newRow("no fields") << "0#c"
                                   << "9#x;_" << QChar('_') << true << "eee";
    }
    void Translates() {
        QFETCH(QString, mask);
        const TEditMask result = TranslateEditMask(mask);
        QTEST(result.InputMask, "inputMask");
        QTEST(result.Blank, "blank");
        QTEST(result.SaveLiterals, "saveLiterals");
        QTEST(result.Positions, "positions");
    }

    // What the field hands back keeps every position, empty ones as spaces.
    void ReadsBack_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<double>("ms");
        QTest::newRow("full") << "00h00m05s000ms"
                              << "00h00m05s000ms" << 5000.0;
        QTest::newRow("blank first hour digit") << " 1h00m00s000ms"
                                                << " 1h00m00s000ms" << 3600000.0;
        // A blank after the first hour digit makes the whole text read as 0, while a blank before
        // the second digit is accepted as 1 hour.
        QTest::newRow("blank second hour digit") << "1 h00m00s000ms"
                                                 << "1 h00m00s000ms" << 0.0;
        QTest::newRow("empty") << ""
                               << "  h  m  s   ms" << 0.0;
        // Only the digits are taken over; the mask supplies its own separators.
        QTest::newRow("other separators") << "00:00:05.000"
                                          << "00h00m05s000ms" << 5000.0;
    }
    void ReadsBack() {
        QFETCH(QString, written);
        TMaskEdit edit;
        edit.SetEditMask(QStringLiteral("!90h00m00s000ms;_"));
        edit.SetText(written);
        QTEST(edit.Text(), "read");
        // 14 is the mask's full length, which even an empty text must keep.
        QCOMPARE(edit.Text().size(), 14);
        QTEST(ParseTimeSpan(edit.Text().toStdString()), "ms");
    }

    // Typing: the blank the user leaves by deleting the first digit reads back as a space.
    void TypedTextReadsBack() {
        TMaskEdit edit;
        edit.SetEditMask(QStringLiteral("!90h00m00s000ms;_"));
        edit.SetText(QStringLiteral("00h00m00s000ms"));
        QCOMPARE(edit.maxLength(), 14);
        edit.setCursorPosition(0);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClick(&edit, Qt::Key_Right);
        QTest::keyClicks(&edit, QStringLiteral("2"));
        // Position 6 is the first seconds digit, after "00h00m". The x is refused without moving
        // the cursor, so 3 and 7 end up side by side.
        edit.setCursorPosition(6);
        QTest::keyClicks(&edit, QStringLiteral("3x7"));
        QCOMPARE(edit.Text(), QStringLiteral(" 2h00m37s000ms"));
        QCOMPARE(edit.displayText(), QStringLiteral("_2h00m37s000ms"));
        // 2 hours are 7200000 ms and 37 seconds are 37000 ms, so the leading blank does no harm to
        // the sum.
        QCOMPARE(ParseTimeSpan(edit.Text().toStdString()), 7237000.0);
    }
};

QTEST_MAIN(TMaskEditTest)
#include "MaskEditTest.moc"
