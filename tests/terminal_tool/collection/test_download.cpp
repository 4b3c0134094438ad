// "Verileri Aktar" against the emulated terminal: lines, files, messages and clearing safety.

#include "collection_fixture.h"
#include "download.h"
#include "file_size_limit.h"
#include "frame_tap.h"
#include "scripted_prompt.h"
#include "test_files.h"

#include <QTest>
#include <memory>

using namespace fixture;

namespace {

const QString Received = QStringLiteral("cihazdan veriler alındı");

QJsonArray sampleRecords() {
    return {record("123", "2011-03-05 08:30:05"), record("123456", "2011-03-05 08:31:00"),
            record("7", "2011-03-06 17:00:00", 100), record("8", "2011-03-07 09:00:00", 1, 3),
            record("9", "2011-03-07 09:00:01", 1, 15)};
}

// One emulated terminal, a store listing it, and what "Verileri Aktar" shows.
struct Site {
    EmulatorProcess emulator;
    std::unique_ptr<FrameTap> tap;
    Store store;
    DeviceSession session;
    ScriptedPrompt prompt;
    LineCollector memo4;
    NullProgress progress;

    // The terminal started on the loopback link and the session opened to it.
    bool start(const QJsonObject& state = EmulatorProcess::defaultState(),
               const EmulatorOptions& options = {}) {
        if (!emulator.start(state, options)) {
            qWarning("%s", qPrintable(emulator.errorText()));
            return false;
        }
        return OpenSession(session, store.ethernet("A", "127.0.0.1", emulator.port()));
    }
    // The same through a tap that names what the session sends after its log-in.
    bool startTapped(const QJsonObject& state) {
        if (!emulator.start(state)) {
            qWarning("%s", qPrintable(emulator.errorText()));
            return false;
        }
        tap = std::make_unique<FrameTap>(emulator.port());
        if (!OpenSession(session, store.ethernet("A", "127.0.0.1", tap->port())))
            return false;
        tap->clear();
        return true;
    }
    int run(AttendanceDownload& download) { return download.run(prompt, memo4, progress); }
    int run(const Options& chosen) {
        AttendanceDownload download(session, store.folder(), chosen);
        return run(download);
    }
};

Options clearing() {
    Options chosen;
    chosen.veriSil = true;
    return chosen;
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What each request goes with: a read leaves its selector in the property of the status
    // requests that follow it, the clear included.
    void requestProperties_data() {
        QTest::addColumn<bool>("newOnly");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QStringList>("requests");
        const QStringList turn{"busy 0000", "get 20 ", "get 10 0000"};
        QTest::newRow("by dates") << false << false
                                  << turn + QStringList{"get 13 0000", "idle 0000"};
        QTest::newRow("by dates, cleared")
            << false << true
            << turn + QStringList{"get 13 0000", "busy 0000", "get 13 0200", "set 13 0200",
                                  "idle 0200"};
        QTest::newRow("new only") << true << false
                                  << turn + QStringList{"get 13 0200", "idle 0200"};
        QTest::newRow("new only, cleared")
            << true << true
            << turn + QStringList{"get 13 0200", "busy 0200", "set 13 0200", "idle 0200"};
    }
    void requestProperties() {
        QFETCH(bool, newOnly);
        QFETCH(bool, clear);
        QFETCH(QStringList, requests);
        Site site;
        QVERIFY(site.startTapped(stateWith(sampleRecords())));
        Options chosen;
        chosen.yeniKayit = newOnly;
        chosen.veriSil = clear;
        site.run(chosen);
        QCOMPARE(site.tap->requests(true), requests);
    }

    void linesInBothFormats_data() {
        QTest::addColumn<bool>("dorvak");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("normal") << false
                                << QStringList{"00123 05.03.2011 08:30:05 01 00 192.168.0.100",
                                               "123456 05.03.2011 08:31:00 01 00 192.168.0.100",
                                               "00007 06.03.2011 17:00:00 100 00 192.168.0.100",
                                               "00008 07.03.2011 09:00:00 01 03 192.168.0.100",
                                               "00009 07.03.2011 09:00:01 01 15 192.168.0.100"};
        QTest::newRow("dorvak") << true
                                << QStringList{"001,0000000123,0,2011-03-05 08:30:05",
                                               "001,0000123456,0,2011-03-05 08:31:00",
                                               "100,0000000007,0,2011-03-06 17:00:00",
                                               "001,0000000008,3,2011-03-07 09:00:00",
                                               "001,0000000009,15,2011-03-07 09:00:01"};
    }
    // A serial terminal: the last field is still the row's Ip text.
    void linesInBothFormats() {
        QFETCH(bool, dorvak);
        QFETCH(QStringList, lines);
        Site site;
        EmulatorOptions options;
        options.pty = true;
        QVERIFY2(site.emulator.start(stateWith(sampleRecords()), options),
                 qPrintable(site.emulator.errorText()));
        QVERIFY(writeFileBytes(site.store.path("veri2.txt"), "onceki\r\n"));
        QVERIFY(OpenSession(site.session, site.store.serial("Merkez", site.emulator.ptyPath(),
                                                            QStringLiteral("192.168.0.100"))));
        Options chosen;
        chosen.dorvak = dorvak;
        QCOMPARE(site.run(chosen), 5);
        QCOMPARE(site.memo4.lines(), lines);
        QCOMPARE(fileLines(site.store.path("veri.txt")), lines);
        QCOMPARE(fileLines(site.store.backupPath()), lines); // named by the computer's month
        QCOMPARE(fileLines(site.store.path("veri2.txt")), QStringList{"onceki"}); // unticked
        QCOMPARE(site.prompt.texts(), QStringList{Received});
        QCOMPARE(recordsLeft(site.emulator), 5); // not cleared unless asked
    }

    void secondFileAndAppend() {
        Site site;
        QVERIFY(site.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        Options chosen;
        chosen.veriDosya2 = true;
        for (int i = 0; i < 2; ++i)
            QCOMPARE(site.run(chosen), 1);
        const QStringList twice{"00001 05.03.2011 08:30:05 01 00 127.0.0.1",
                                "00001 05.03.2011 08:30:05 01 00 127.0.0.1"};
        QCOMPARE(fileLines(site.store.path("veri.txt")), twice);
        QCOMPARE(fileLines(site.store.path("veri2.txt")), twice);
        QCOMPARE(fileLines(site.store.backupPath()), twice);
    }

    void noRecords() {
        Site site;
        QVERIFY(site.start());
        QCOMPARE(site.run(clearing()), 0);
        QCOMPARE(site.prompt.texts(), QStringList{QStringLiteral("Cihazdan alınacak veri yok.")});
        QCOMPARE(fileLines(site.store.path("veri.txt")), QStringList());
    }

    // The clear removes every record: those dated outside 01.01.2010..today are kept in
    // tarih_disi.txt first, and nothing remains unwritten, also before 2000 and after 2255
    // (dates a read request cannot name: the check read asks for the whole log).
    void clearKeepsRecordsOutsideTheRange() {
        const QString future = QDate::currentDate().addYears(3).toString("yyyy-MM-dd");
        Site site;
        // The same punch twice: both lines are written, neither counts as missed.
        QVERIFY(site.start(
            stateWith({record("1", "2009-12-31 23:59:59"), record("2", "2011-03-05 08:30:05"),
                       record("2", "2011-03-05 08:30:05"), record("3", future + " 07:00:00"),
                       record("4", "1999-06-01 10:00:00"), record("5", "1970-01-01 00:00:00"),
                       record("6", "2300-01-01 00:00:00")})));
        Options chosen = clearing();
        chosen.dorvak = true;
        site.run(chosen);
        QCOMPARE(fileLines(site.store.path("veri.txt")),
                 (QStringList{"001,0000000002,0,2011-03-05 08:30:05",
                              "001,0000000002,0,2011-03-05 08:30:05"}));
        QCOMPARE(fileLines(site.store.path("yedek_selvanor/tarih_disi.txt")),
                 (QStringList{"001,0000000005,0,1970-01-01 00:00:00",
                              "001,0000000004,0,1999-06-01 10:00:00",
                              "001,0000000001,0,2009-12-31 23:59:59",
                              "001,0000000003,0," + future + " 07:00:00",
                              "001,0000000006,0,2300-01-01 00:00:00"}));
        QCOMPARE(recordsLeft(site.emulator), 0);
        QCOMPARE(site.prompt.texts(), QStringList{Received});
    }

    // The clear names how many records the check read saw: the terminal removes those first
    // ones of its log and keeps any made since; a count above what it holds is refused.
    void clearRemovesOnlyTheCheckedRecords() {
        Site site;
        QVERIFY(site.start(
            stateWith({record("1", "2011-03-05 08:30:05"), record("2", "2011-03-05 08:31:00"),
                       record("3", "2011-03-05 08:32:00")})));
        DeviceSession& session = site.session;
        ByteVector wholeLog = NewByteVector(2);
        PutByte(wholeLog, 0, device_data::WholeLog);
        QVERIFY(session.connection().SetDeviceData(
            device_data::Records, wholeLog, session.device(),
            TDeviceTools::ValueToBytes(QStringLiteral("2"), value_type::Int32)));
        QVERIFY(!session.connection().SetDeviceData(
            device_data::Records, wholeLog, session.device(),
            TDeviceTools::ValueToBytes(QStringLiteral("2"), value_type::Int32)));
        session.CloseSession();
        site.emulator.stop();
        const QJsonArray left = site.emulator.state().value("records").toArray();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().toObject().value("enroll_number").toString(), QStringLiteral("3"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("left");
        QTest::newRow("busy refused: nothing read")
            << "set_device_data:16"
            << QStringList{"Setting device communication status to busy: Fail."} << 0 << 1;
        QTest::newRow("clear refused: records stay")
            << "set_device_data:13" << QStringList{"Clear All Glog: Fail", Received} << 1 << 1;
    }
    void refusals() {
        QFETCH(QString, refuse);
        QFETCH(QStringList, messages);
        QFETCH(int, lines);
        QFETCH(int, left);
        Site site;
        EmulatorOptions options;
        options.arguments = QStringList{"--refuse", refuse};
        QVERIFY(site.start(stateWith({record("1", "2011-03-05 08:30:05")}), options));
        site.run(clearing());
        QCOMPARE(site.prompt.texts(), messages);
        QCOMPARE(fileLines(site.store.path("veri.txt")).size(), lines);
        QCOMPARE(recordsLeft(site.emulator), left);
    }

    // The link drops in the middle of an answer: the lines of a records answer that came
    // whole are on disk whole, a cut one gives no line, nothing is cleared, and the error reaches
    // the caller.
    void linkDrops_data() {
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("messages");
        // The records of 2005 lie before the days read first: only the check read before the
        // clear, of all dates, is long enough to be cut.
        QJsonArray checkCut{record("1", "2011-03-05 08:30:05"), record("2", "2011-03-05 08:30:06")};
        for (int i = 0; i < 500; ++i)
            checkCut.append(record(QString::number(1000 + i), "2005-01-01 08:00:00"));
        QTest::newRow("in the check read before the clear")
            << checkCut
            << QStringList{"00001 05.03.2011 08:30:05 01 00 127.0.0.1",
                           "00002 05.03.2011 08:30:06 01 00 127.0.0.1"}
            << QStringList{Received};
        QJsonArray answerCut;
        for (int i = 0; i < 500; ++i)
            answerCut.append(record(QString::number(i), "2011-03-05 08:00:00"));
        QTest::newRow("in the records answer") << answerCut << QStringList() << QStringList();
    }
    void linkDrops() {
        QFETCH(QJsonArray, records);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, messages);
        Site site;
        EmulatorOptions options;
        options.arguments = QStringList{"--close-after", "300", "--close-on", "get_device_data:13"};
        QVERIFY(site.start(stateWith(records), options));
        AttendanceDownload download(site.session, site.store.folder(), clearing());
        QVERIFY_THROWS_EXCEPTION(DeviceError, site.run(download));
        QCOMPARE(fileLines(site.store.path("veri.txt")), lines);
        QVERIFY(!QFile::exists(site.store.path("yedek_selvanor/tarih_disi.txt")));
        QCOMPARE(site.prompt.texts(), messages);
        site.emulator.stop();
        QCOMPARE(recordsLeft(site.emulator), static_cast<int>(records.size()));
    }

    // Records whose enrollment number no record line can hold (a line end that would forge a
    // record, blanks and tabs that shift fields, an escape sequence, too many digits, none at
    // all) are kept whole and escaped in hatali_kayit.txt with the terminal and the reason,
    // reported in memo4, and never written into the record files; the good ones go through,
    // and the terminal is cleared since every record is on disk.
    void forgedRecordsKeptApart() {
        const QString forged = QStringLiteral("7\r\n99999 05.03.2011 09:00:00 01 00  6.6.6.6\r\n7");
        Site site;
        QVERIFY(site.start(
            stateWith({record("1", "2011-03-05 08:30:05"), record(forged, "2011-03-05 09:00:00"),
                       record("12 3", "2011-03-05 09:00:01"), record("4\t5", "2011-03-05 09:00:02"),
                       record("\x1b[2J9", "2011-03-05 09:00:03"),
                       record("1234567890123456789", "2011-03-05 09:00:04"),
                       record("", "2011-03-05 09:00:05"), record("2", "2011-03-05 09:00:06")})));
        QCOMPARE(site.run(clearing()), 8);
        const QStringList good{"00001 05.03.2011 08:30:05 01 00 127.0.0.1",
                               "00002 05.03.2011 09:00:06 01 00 127.0.0.1"};
        QCOMPARE(fileLines(site.store.path("veri.txt")), good);
        QCOMPARE(fileLines(site.store.backupPath()), good);
        const QString reason = QStringLiteral("sicil numarası en çok 18 rakamdan oluşmalı");
        QCOMPARE(fileLines(site.store.path("yedek_selvanor/hatali_kayit.txt")),
                 (QStringList{"127.0.0.1: " + reason +
                                  ": \"7\\r\\n99999 05.03.2011 09:00:00 01 00  6.6.6.6\\r\\n7\" "
                                  "05.03.2011 09:00:00 1 0",
                              "127.0.0.1: " + reason + ": \"12 3\" 05.03.2011 09:00:01 1 0",
                              "127.0.0.1: " + reason + ": \"4\\t5\" 05.03.2011 09:00:02 1 0",
                              "127.0.0.1: " + reason + ": \"\\e[2J9\" 05.03.2011 09:00:03 1 0",
                              "127.0.0.1: " + reason +
                                  ": \"1234567890123456789\" 05.03.2011 09:00:04 1 0",
                              "127.0.0.1: sicil numarası boş: \"\" 05.03.2011 09:00:05 1 0"}));
        QCOMPARE(site.memo4.lines(),
                 good + QStringList{"127.0.0.1 6 hatalı kayıt yedek_selvanor/hatali_kayit.txt "
                                    "dosyasına ayrıldı; ilki: " +
                                    reason +
                                    ": \"7\\r\\n99999 05.03.2011 09:00:00 01 00  "
                                    "6.6.6.6\\r\\n7\""});
        QCOMPARE(site.prompt.texts(), QStringList{Received});
        site.emulator.stop();
        QCOMPARE(recordsLeft(site.emulator), 0);
    }

    // A terminal that answers dates it was not asked for: those records go to tarih_disi.txt,
    // never into veri.txt as if they were in the range, and the user is told.
    void recordsOutsideTheRangeKeptApart() {
        QJsonObject state =
            stateWith({record("1", "1999-12-31 23:00:00"), record("2", "2011-03-05 08:30:05"),
                       record("3", "2300-01-01 08:00:00")});
        state.insert("faults", QJsonObject{{"every_date", true}});
        Site site;
        QVERIFY(site.start(state));
        QCOMPARE(site.run(clearing()), 3);
        QCOMPARE(fileLines(site.store.path("veri.txt")),
                 QStringList{"00002 05.03.2011 08:30:05 01 00 127.0.0.1"});
        QCOMPARE(fileLines(site.store.path("yedek_selvanor/tarih_disi.txt")),
                 (QStringList{"00001 31.12.1999 23:00:00 01 00 127.0.0.1",
                              "00003 01.01.2300 08:00:00 01 00 127.0.0.1"}));
        QCOMPARE(site.memo4.lines(),
                 (QStringList{"00002 05.03.2011 08:30:05 01 00 127.0.0.1",
                              "127.0.0.1 2 kayıt istenen tarihlerin dışında; "
                              "yedek_selvanor/tarih_disi.txt dosyasına yazıldı"}));
        site.emulator.stop();
        QCOMPARE(recordsLeft(site.emulator), 0);
    }

    // A record file that cannot be written: the terminal is not cleared, the user is told, and
    // the terminal is not left busy.
    void unwritableFileClearsNothing() {
        Site site;
        QVERIFY(site.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        // veri2.txt on a disk that is full: it cannot grow past what it holds.
        const QByteArray earlier("00009 01.03.2011 08:00:00 01 00 127.0.0.1\r\n");
        QVERIFY(writeFileBytes(site.store.path("veri2.txt"), earlier + earlier));
        Options chosen = clearing();
        chosen.veriDosya2 = true;
        AttendanceDownload download(site.session, site.store.folder(), chosen);
        {
            const FileSizeLimit full(2 * earlier.size());
            QVERIFY_THROWS_EXCEPTION(RecordFileError, site.run(download));
        }
        QCOMPARE(readFileBytes(site.store.path("veri2.txt")), earlier + earlier);
        QCOMPARE(site.prompt.texts(), QStringList{Received});
        QCOMPARE(fileLines(site.store.path("veri.txt")),
                 QStringList{"00001 05.03.2011 08:30:05 01 00 127.0.0.1"});
        site.emulator.stop();
        QCOMPARE(recordsLeft(site.emulator), 1);
        QCOMPARE(site.emulator.state().value("comm_status").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
