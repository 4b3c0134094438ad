// `cardpush upload|remove` as a script sees them: the exit status, and what is printed when a
// run cannot start.

#include "emulator_process.h"
#include "pdks_test_db.h"

#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Each row runs the cardpush program as its own process over one shared test database and a fresh
// emulator, then checks the exit code, a piece of standard output, standard error and how many
// credentials the emulator holds.
class TestCardpushCommands : public QObject {
    Q_OBJECT

    PdksTestDb db_;
    // Holds the Settings.ini for the live database; it is passed with --folder whenever the row's
    // database is up.
    QTemporaryDir folder_;
    // The port a probe listened on only during initTestCase; it serves as the port of unreachable
    // terminals and of the database in the row where it is down.
    quint16 deadPort_ = 0;

private Q_SLOTS:
    void initTestCase() {
        QString error;
        const PdksTestDb server = PdksTestDb::fromFixture(&error);
        QVERIFY2(server.isValid(), qPrintable(error));
        db_ = server.freshDatabase(QStringLiteral("pdks_commands"), false);
        db_.writeSettingsIni(folder_.path());
        // The probe is destroyed when initTestCase returns, so it stops listening on that port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        deadPort_ = probe.serverPort();
        // '0012' and '12' differ only by leading zeros and become the same terminal user 12, which
        // the conflict rows expect; '0014' has no such twin and can be uploaded.
        db_.client("insert into personel (kartno, ad, soyad, kartid, durum) values "
                   "('0012', 'Ali', 'Kaya', '777', 'Aktif'), "
                   "('12', 'Veli', 'Şahin', '666', 'Aktif'), "
                   "('0014', 'Ayşe', 'Öztürk', '888', 'Aktif');");
    }

    // The expected statuses in these rows are 0 when every terminal is done, 1 when a terminal
    // could not be reached, and 2 when the run never starts.
    void exitStatus_data() {
        QTest::addColumn<QString>("terminals"); // N reachable SelvanoNorvi, D unreachable
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("databaseUp");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed"); // found in standard output
        QTest::addColumn<QString>("errors");  // found in standard error ("" none at all)
        QTest::addColumn<int>("stored");      // credentials on the reachable terminal

        QTest::newRow("every terminal done") << "N" << QStringList{"upload", "--person", "0014"}
                                             << true << 0 << "0014 Ayşe Öztürk 127.0.0.1 ok"
                                             << "" << 1;
        QTest::newRow("one terminal unreachable")
            << "ND" << QStringList{"upload", "--person", "0014"} << true << 1
            << " Kapalı (127.0.0.1)  HATA!!!..Terminal Bağlantısı Kurulamadı...."
            << "" << 1;
        QTest::newRow("removal from an unreachable terminal")
            << "D" << QStringList{"remove", "--person", "0014"} << true << 1
            << "--> 0014 Ayşe Öztürk (Error code:"
            << "" << 0;
        // "€" matches nobody, so the run succeeds with no output lines and nothing stored.
        QTest::newRow("search text outside latin5 lists nobody")
            << "N" << QStringList{"upload", "--search", "€"} << true << 0 << ""
            << "" << 0;
        // "0012" and "12" are one user on the terminal.
        const QString twoPeople = "0012 Ali Kaya ve 12 Veli Şahin: terminalde aynı kullanıcı "
                                  "(12); Kart No'lardan biri PDKS'de değiştirilmeli.";
        // "14" still finds '0014' because leading zeros are ignored when matching card numbers.
        QTest::newRow("leading zeros do not count")
            << "N" << QStringList{"upload", "--person", "14"} << true << 0
            << "0014 Ayşe Öztürk 127.0.0.1 ok"
            << "" << 1;
        QTest::newRow("card number of two people")
            << "N" << QStringList{"upload", "--person", "12"} << true << 2 << ""
            << "Cihaza Yükle başlamadı: hiçbir terminale bir şey yazılmadı. Aşağıdakileri "
               "(personeli PDKS'de, terminalleri Terminal Tanımlama'da) düzeltip yeniden "
               "deneyin:\n- " +
                   twoPeople
            << 0;
        // Without --person everyone is listed, '0012' and '12' among them, so the removal is
        // refused as a whole.
        QTest::newRow("everyone listed, two of them one user")
            << "N" << QStringList{"remove"} << true << 2 << ""
            << "\n- " + twoPeople << 0;
        // The Settings.ini in deadFolder points at deadPort_, so the connection fails and the
        // message goes to standard output.
        QTest::newRow("database unreachable")
            << "N" << QStringList{"upload"} << false << 2
            << "Veritabanına bağlanamadı....\nSunucuya ulaşılamadı: sunucu adını, portu ve ağ "
               "bağlantısını kontrol edin. (Can't connect"
            << "" << 0;
    }

    void exitStatus() {
        QFETCH(QString, terminals);
        QFETCH(QStringList, arguments);
        QFETCH(bool, databaseUp);
        QFETCH(int, status);
        QFETCH(QString, printed);
        QFETCH(QString, errors);
        QFETCH(int, stored);

        // A new emulator process for each row, so credentials written in one row are not seen in
        // the next.
        EmulatorProcess norvi;
        EmulatorOptions control;
        control.family = QStringLiteral("control");
        QVERIFY2(norvi.start(EmulatorProcess::defaultState(), control),
                 qPrintable(norvi.errorText()));
        // Clearing the table first keeps earlier rows' terminals out. The kod is the list size
        // before the append, so "ND" gives kod 1 for Norvi and kod 2 for Kapalı.
        QStringList sql{QStringLiteral("delete from terminaller;")};
        for (const QChar letter : terminals)
            sql << QStringLiteral("insert into terminaller (kod, ad, Source, Baudrate_Remote_Port, "
                                  "Device_Num, CommPassword, cihaztipi, secim) values "
                                  "('%1', '%2', '127.0.0.1', '%3', '1', '0', 'SelvanoNorvi', 1);")
                       .arg(sql.size())
                       .arg(letter == 'N' ? "Norvi" : "Kapalı")
                       .arg(letter == 'N' ? norvi.port() : deadPort_);
        db_.client(sql.join('\n'));

        // Only written when the database is down: a copy of db_ with just its port changed.
        QTemporaryDir deadFolder;
        if (!databaseUp) {
            PdksTestDb dead = db_;
            dead.port = deadPort_;
            dead.writeSettingsIni(deadFolder.path());
        }
        QProcess p;
        // SELVANO_BIN_DIR must name the build's binary folder. The folder arguments are appended
        // to the row's local copy of the argument list.
        p.start(qEnvironmentVariable("SELVANO_BIN_DIR") + "/cardpush",
                arguments << "--folder" << (databaseUp ? folder_ : deadFolder).path());
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), status);
        // An empty expected text is contained in any output, so such rows check nothing here.
        QVERIFY2(out.contains(printed), qPrintable(out));
        if (errors.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(errors), qPrintable(err));
        // Read after cardpush has exited, so it counts everything the run wrote to the emulator.
        QCOMPARE(norvi.state()["credentials"].toArray().size(), stored);
    }
};

QTEST_GUILESS_MAIN(TestCardpushCommands)
#include "test_cardpush_commands.moc"
