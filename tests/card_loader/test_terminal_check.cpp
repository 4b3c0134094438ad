// "Bağlantı Kontrol" against emulated terminals of both families.

#include "credential_run.h"
#include "emulator_process.h"
#include "scripted_prompt.h"
#include "terminal_definitions.h"

#include <QTcpServer>
#include <QtTest>

using Kind = ScriptedPrompt::Kind;

// Runs CheckTerminalConnection against one emulator of each family and a closed port; each row
// expects exactly one prompt entry, of the given kind and text.
class TestTerminalCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void check_data();
    void check();

private:
    // Started with the emulator's defaults; its port is used for the SelvanoR rows.
    EmulatorProcess sdk_;
    // Started with family "control"; its port is used for the SelvanoNorvi rows.
    EmulatorProcess control_;
    // Filled in by initTestCase; a connection to it is refused.
    quint16 closedPort_ = 0;
};

void TestTerminalCheck::initTestCase() {
    QVERIFY2(sdk_.start(), qPrintable(sdk_.errorText()));
    EmulatorOptions control;
    control.family = "control";
    QVERIFY2(control_.start(EmulatorProcess::defaultState(), control),
             qPrintable(control_.errorText()));
    QTcpServer probe; // a port nobody listens on once the probe is gone
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The port is read while probe still listens; probe closes when initTestCase returns, leaving
    // the port free.
    closedPort_ = probe.serverPort();
}

void TestTerminalCheck::check_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("port"); // "sdk", "control", "closed" or the text itself
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    // The terminal's name and address with a space on each side; a failure adds the fixed HATA
    // line and then the reason.
    const QString label = " Kapı (127.0.0.1) ";
    const QString failed = label + " HATA!!!..Terminal Bağlantısı Kurulamadı....\n";
    QTest::newRow("SelvanoR answers")
        << "SelvanoR"
        << "sdk"
        << "0" << int(Kind::Message) << label + " Terminale bağlandı.";
    QTest::newRow("SelvanoNorvi answers")
        << "SelvanoNorvi"
        << "control"
        << "0" << int(Kind::Message) << label + " Terminale bağlandı.";
    QTest::newRow("SelvanoR, nobody listening")
        << "SelvanoR"
        << "closed"
        << "0" << int(Kind::Message)
        << failed + "Terminal bağlantıyı reddetti (Connection refused)";
    QTest::newRow("SelvanoNorvi, nobody listening")
        << "SelvanoNorvi"
        << "closed"
        << "0" << int(Kind::Message)
        << failed + "Terminal bağlantıyı reddetti (Connection refused)";
    QTest::newRow("SelvanoR, wrong password")
        << "SelvanoR"
        << "sdk"
        << "7" << int(Kind::Message) << failed + "Terminal şifreyi kabul etmedi (şifre yanlış)";
    QTest::newRow("SelvanoNorvi, wrong password")
        << "SelvanoNorvi"
        << "control"
        << "7" << int(Kind::Message) << failed + "Terminal şifreyi kabul etmedi (şifre yanlış)";
    // A port above 65535 is caught before any connection is tried and shown as a message, not an
    // error.
    QTest::newRow("SelvanoNorvi, port out of range")
        << "SelvanoNorvi"
        << "70000"
        << "0" << int(Kind::Message)
        << failed + "Bağlantı Kurulamadı (port 70000 1 ile 65535 arasında değil)";
    // A port that is not a whole number is an error, without the label and failure line the other
    // rows have.
    QTest::newRow("port not a number")
        << "SelvanoR"
        << "43a0"
        << "0" << int(Kind::Error) << "Terminal Kapı (127.0.0.1): Port '43a0' bir tam sayı değil.";
    // A device type this check does not handle only says so; no connection is made.
    QTest::newRow("other device type")
        << "Brennsoft"
        << "sdk"
        << "0" << int(Kind::Message) << label + " Bu cihaz tipine buradan bağlanılamıyor.";
}

void TestTerminalCheck::check() {
    QFETCH(QString, type);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(QString, text);

    TerminalValues t;
    t.ad = "Kapı";
    t.source = "127.0.0.1";
    // Turns the symbolic port names into the real ports; any other text, such as "70000" or
    // "43a0", is used as it is.
    t.port = port == "sdk"       ? QString::number(sdk_.port())
             : port == "control" ? QString::number(control_.port())
             : port == "closed"  ? QString::number(closedPort_)
                                 : port;
    t.deviceNum = "1";
    t.commPassword = password;
    t.cihaztipi = type;
    ScriptedPrompt prompt;
    CheckTerminalConnection(t, prompt);
    // Every outcome, success or failure, shows exactly one entry.
    QCOMPARE(prompt.entries().size(), 1);
    QCOMPARE(int(prompt.entries().first().kind), kind);
    QCOMPARE(prompt.entries().first().text, text);
}

QTEST_GUILESS_MAIN(TestTerminalCheck)
#include "test_terminal_check.moc"
