/*
 * Tests the conversion window: a click on Button3 asks the prompt for a workbook, converts it off
 * the window's thread, and shows the records in Memo4 while appending them to veri.txt in the
 * window's folder. Each test builds a TfrmDM and a Tfrmgiris on a fresh temporary folder. Most
 * tests use a ScriptedPrompt that hands back a queued file and records every dialog and message as
 * an entry. The re-conversion test uses the real message boxes, answered by a ModalAnswerer. Tests
 * wait for Button3 to be enabled again, because that is what marks a conversion as finished.
 */
#include "modal_answerer.h"
#include "scripted_prompt.h"
#include "tfrmdm.h"
#include "tfrmgiris.h"
#include "widget_prompt.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The path is built from the SELVANO_SOURCE_DIR environment variable. When the variable is unset,
// the result starts at /tests/data/xls/ instead.
QString dataFile(const QString& name) {
    return qEnvironmentVariable("SELVANO_SOURCE_DIR") + QStringLiteral("/tests/data/xls/") + name;
}

// The window's real boxes; only the file is chosen without the dialog.
class ChosenFilePrompt : public WidgetPrompt {
public:
    ChosenFilePrompt(const QString& path)
        : WidgetPrompt(nullptr, Tfrmgiris::title()), path_(path) {}
    // The folder and filter arguments are ignored and the same path is returned on every call, so
    // a second click converts the same workbook again.
    QString openFileName(const QString&, const QString&) override { return path_; }

private:
    QString path_;
};

} // namespace

class TestConversionWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelledDialogChangesNothing() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        TfrmDM dm(folder);
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, folder);
        window.Edit1->setText(QStringLiteral("earlier.xls"));
        window.Memo4->setPlainText(QStringLiteral("00001 01.01.2011 07:00:00 01 00 10.0.0.1"));

        // No file is queued on the prompt, so the checks below expect the click to stop after its
        // one open-file request, leaving the boxes, the button and the folder untouched.
        window.Button3Click();

        QCOMPARE(prompt.entries().size(), 1);
        QCOMPARE(prompt.entries().first().kind, ScriptedPrompt::Kind::OpenFile);
        // The dialog is opened in the folder the window was given, with no filter.
        QCOMPARE(prompt.lastFolder(), folder);
        QCOMPARE(prompt.lastFilter(), QString());
        QCOMPARE(window.Edit1->text(), QStringLiteral("earlier.xls"));
        QCOMPARE(window.Memo4->toPlainText(),
                 QStringLiteral("00001 01.01.2011 07:00:00 01 00 10.0.0.1"));
        QVERIFY(window.Button3->isEnabled());
        QVERIFY(!QFile::exists(folder + QStringLiteral("veri.txt")));
    }

    void convertsOffTheWindowThread() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        TfrmDM dm(folder);
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, folder);
        window.Memo4->setPlainText(QStringLiteral("a line of an earlier download"));
        const QString path = dataFile(QStringLiteral("records-date-cells.xls"));
        prompt.answerFile(path);

        // The bar counts the four lines, and is empty again once the conversion has ended.
        int fullest = 0;
        // Values are only recorded while the maximum is 4, one step per record line. Earlier or
        // later ranges, such as a busy bar while the workbook opens, cannot raise the recorded
        // peak. The window is the context object, so the connection ends with it.
        QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged, &window, [&](int value) {
            if (window.ProgressBar1->maximum() == 4)
                fullest = qMax(fullest, value);
        });
        window.Button3Click();
        QCOMPARE(window.Edit1->text(), path);
        // The button is already disabled when Button3Click returns, which shows that the
        // conversion runs on past the call rather than inside it.
        QVERIFY(!window.Button3->isEnabled()); // until the conversion ends
        QTRY_VERIFY_WITH_TIMEOUT(window.Button3->isEnabled(), 60000);
        // The earlier line is gone: Memo4 is replaced, not appended to.
        QTRY_COMPARE(window.Memo4->toPlainText(), QStringLiteral("00123 05.03.2011 08:30:00 01\n"
                                                                 "00007 05.03.2011 17:45:09 01\n"
                                                                 "1234567 06.03.2011 00:00:00 12\n"
                                                                 "00042 31.12.2010 23:59:59 03"));
        QCOMPARE(fullest, 4);
        // QProgressBar::reset leaves the value at minimum minus one, which draws an empty bar.
        QCOMPARE(window.ProgressBar1->value(), window.ProgressBar1->minimum() - 1);
        QCOMPARE(prompt.entries().size(), 1); // the dialog only
        QFile veri(folder + QStringLiteral("veri.txt"));
        QVERIFY(veri.open(QIODevice::ReadOnly));
        // Each of the four records ends in CRLF in veri.txt.
        QCOMPARE(veri.readAll().count("\r\n"), 4);
    }

    void errorShownAndWindowGoesOn() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        TfrmDM dm(folder);
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, folder);
        prompt.answerFile(dataFile(QStringLiteral("hostile/two-dimension-records.xls")));

        window.Button3Click();
        QTRY_VERIFY_WITH_TIMEOUT(window.Button3->isEnabled(), 60000);
        // A failed workbook yields exactly one error entry plus one fixed message, and no veri.txt
        // is written.
        QTRY_COMPARE(prompt.texts(ScriptedPrompt::Kind::Error).size(), 1);
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message),
                 QStringList{QStringLiteral("Hata....Excele bağlanamadı...")});
        QVERIFY(!QFile::exists(folder + QStringLiteral("veri.txt")));
    }

    // However the conversion ends, the bar is empty afterwards and no longer shows work going on
    // (while a workbook opens it runs without a count).
    void barEmptyAfterwards_data() {
        // The rows cover a successful conversion, a workbook with only a title row, one with too
        // few columns, and one that cannot be read.
        QTest::addColumn<QString>("file");
        QTest::newRow("records") << "records-date-cells.xls";
        QTest::newRow("titles only") << "title-only.xls";
        QTest::newRow("too few columns") << "narrow.xls";
        QTest::newRow("unreadable workbook") << "hostile/two-dimension-records.xls";
    }
    void barEmptyAfterwards() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        TfrmDM dm(folder);
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, folder);
        prompt.answerFile(dataFile(file));
        window.Button3Click();
        QTRY_VERIFY_WITH_TIMEOUT(window.Button3->isEnabled(), 60000);
        // Waiting zero milliseconds still runs the event loop once, so a queued bar update posted
        // before the button came back is applied before the checks.
        QTest::qWait(0); // the bar's last queued update
        // Qt shows a busy bar without a count when minimum and maximum are equal. A larger maximum
        // proves the bar has left that mode.
        QVERIFY(window.ProgressBar1->maximum() > window.ProgressBar1->minimum());
        QCOMPARE(window.ProgressBar1->value(), window.ProgressBar1->minimum() - 1);
    }

    // A file converted before: the real question box, answered Yes or No.
    void askedBeforeConvertingAgain_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("times");
        QTest::newRow("Yes: converted again") << int(QMessageBox::Yes) << 2;
        QTest::newRow("No: left as it is") << int(QMessageBox::No) << 1;
    }
    void askedBeforeConvertingAgain() {
        QFETCH(int, button);
        QFETCH(int, times);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        TfrmDM dm(folder);
        const QString path = dataFile(QStringLiteral("records-date-cells.xls"));
        ChosenFilePrompt prompt(path);
        Tfrmgiris window(dm, prompt, folder);
        // The window is shown so that the real question box has a visible parent.
        window.show();
        ModalAnswerer answerer;
        auto convert = [&] {
            // The button's own click goes through its signal connection, not through a direct call
            // to Button3Click.
            window.Button3->click();
            QTRY_VERIFY_WITH_TIMEOUT(window.Button3->isEnabled(), 60000);
        };
        convert();
        QFile veri(folder + QStringLiteral("veri.txt"));
        QVERIFY(veri.open(QIODevice::ReadOnly));
        const QByteArray once = veri.readAll();
        veri.close();
        QVERIFY(!once.isEmpty());

        // The answer is set only after the first conversion. That first conversion must not ask,
        // which the count of one seen box below confirms.
        answerer.press(QMessageBox::StandardButton(button));
        convert();
        QCOMPARE(answerer.seen().size(), 1);
        QVERIFY2(answerer.seen().last().startsWith(QStringLiteral("UYARI: Bu dosya ")) &&
                     answerer.seen().last().endsWith(
                         QStringLiteral(" tarihinde aktarıldı. Yine de aktarılsın mı?")),
                 qPrintable(answerer.seen().last()));
        QVERIFY(veri.open(QIODevice::ReadOnly));
        // Yes appends the same records a second time, giving twice the first content. No leaves
        // the file byte for byte as it was.
        QCOMPARE(veri.readAll(), once.repeated(times));
    }
};

QTEST_MAIN(TestConversionWindow)
#include "test_conversion_window.moc"
