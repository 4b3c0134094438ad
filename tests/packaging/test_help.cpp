// --help of both programs: the same words as the README, and every way of asking for it.

#include "../../card_loader/cli/help.h"
#include "../../terminal_tool/cli/help.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Returns an empty string when the README cannot be opened, which readmeHasEveryText then fails on
// its first check.
QString readme() {
    QFile file(qEnvironmentVariable("SELVANO_SOURCE_DIR") + QStringLiteral("/README.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The README shows each text indented by four spaces, as a block of Markdown.
QString indented(const QString& text) {
    // Splitting on '\n' keeps a trailing empty piece, so "a\n\nb\n" becomes "    a\n\n    b\n\n",
    // and blank lines carry no indent.
    QString out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        out += line.isEmpty() ? QStringLiteral("\n") : QStringLiteral("    ") + line + '\n';
    return out;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each program's overview and every command text must occur verbatim as an indented block; the
    // failure message names the program or command that is missing.
    void readmeHasEveryText() {
        const QString text = readme();
        QVERIFY(!text.isEmpty());
        for (const ProgramHelp* help : {&selvanorHelp(), &cardpushHelp()}) {
            QVERIFY2(text.contains(indented(help->overview)), qPrintable(help->program));
            for (const CommandHelp& c : help->commands)
                QVERIFY2(text.contains(indented(c.text)), qPrintable(c.name));
        }
    }

    // Help requests exit 0 and usage errors exit 2; in the expected column, "-" means nothing on
    // standard output but something on standard error, and a name means that command's text alone.
    void programsAnswer_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // "" for the whole text
        QTest::newRow("selvanor --help") << "selvanor" << QStringList{"--help"} << 0 << "";
        QTest::newRow("selvanor -h") << "selvanor" << QStringList{"-h"} << 0 << "";
        QTest::newRow("selvanor help") << "selvanor" << QStringList{"help"} << 0 << "";
        QTest::newRow("help collect")
            << "selvanor" << QStringList{"help", "collect"} << 0 << "collect";
        // Asking for help after other options, even with a folder that does not exist, still
        // prints only that command's help and exits 0.
        QTest::newRow("import --help after --folder")
            << "selvanor" << QStringList{"--folder", "/nonexistent", "import", "--help"} << 0
            << "import";
        QTest::newRow("bells -h among options")
            << "selvanor" << QStringList{"bells", "--terminal", "X", "-h"} << 0 << "bells";
        QTest::newRow("help of no command")
            << "selvanor" << QStringList{"help", "nothing"} << 2 << "-";
        // Never the window: without a display it would abort.
        QTest::newRow("unknown command") << "selvanor" << QStringList{"bogus"} << 2 << "-";
        QTest::newRow("unknown option")
            << "selvanor" << QStringList{"--folder", "/nonexistent", "--bogus"} << 2 << "-";
        QTest::newRow("cardpush unknown command") << "cardpush" << QStringList{"bogus"} << 2 << "-";
        QTest::newRow("cardpush --help") << "cardpush" << QStringList{"--help"} << 0 << "";
        QTest::newRow("cardpush remove --help")
            << "cardpush" << QStringList{"remove", "--help"} << 0 << "remove";
    }
    // Each binary is run from SELVANO_BIN_DIR with up to 30 seconds to finish; its exit code is
    // checked before its output.
    void programsAnswer() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QProcess p;
        p.start(qEnvironmentVariable("SELVANO_BIN_DIR") + QLatin1Char('/') + program, arguments);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), status);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Any program other than "selvanor" is compared against the cardpush texts.
        const ProgramHelp& help =
            program == QLatin1String("selvanor") ? selvanorHelp() : cardpushHelp();
        // Standard error is read only in the "-" case; the other cases compare standard output
        // with the text built from the same help definitions.
        if (expected == QLatin1String("-"))
            QVERIFY(out.isEmpty() && !p.readAllStandardError().isEmpty());
        else if (expected.isEmpty())
            QCOMPARE(out, help.fullText());
        else
            QCOMPARE(out, help.command(expected)->text);
    }

    // terminal-emulator is listed only here because the help tests have no help texts for it.
    void version_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("selvanor") << "selvanor";
        QTest::newRow("cardpush") << "cardpush";
        QTest::newRow("terminal-emulator") << "terminal-emulator";
    }
    // NormalExit rules out a crash, and the expected line is the program name, a space, the
    // build's version string and a newline.
    void version() {
        QFETCH(QString, program);
        QProcess p;
        p.start(qEnvironmentVariable("SELVANO_BIN_DIR") + QLatin1Char('/') + program,
                {"--version"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 program + QStringLiteral(" " SELVANO_VERSION "\n"));
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestHelp)
#include "test_help.moc"
