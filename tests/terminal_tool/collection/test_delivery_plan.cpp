// The step that appends a terminal's records and marks them delivered, as a run that ended
// early (killed, a full disk) leaves it: the next run reads back what reached each file, ends a
// line cut at the end of a file, brings the copies up to veri.txt and marks exactly that.

#include "collection_fixture.h"
#include "delivery_plan.h"
#include "log_database.h"
#include "test_files.h"

#include <QTest>

using namespace fixture;

namespace {

const QDate Today(2024, 3, 6);

// Positions 11 to 15; the third dated before 2010, so it goes to tarih_disi.txt.
std::vector<wire::WireRecord> answerRecords() {
    std::vector<wire::WireRecord> records;
    for (int i = 0; i < 5; ++i) {
        records.push_back(wireRecord(QString::number(100 + i),
                                     i == 2 ? "2009-12-31 08:00:00"
                                            : QStringLiteral("2024-03-05 08:0%1:00").arg(i)));
        records.back().position = static_cast<std::uint64_t>(11 + i);
    }
    return records;
}

QByteArray mainLine(int i) {
    return QStringLiteral("%1 05.03.2024 08:0%2:00 01 00  10.0.0.1\r\n")
        .arg(QString::number(100 + i).rightJustified(5, '0'))
        .arg(i)
        .toUtf8();
}

} // namespace

class TestDeliveryPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void planKeepsWhatItNotes() {
        DeliveryPlan plan;
        plan.terminal = "SV1";
        plan.rowId = "3";
        plan.name = "Kapı";
        plan.route.format = RecordLineFormatter::Format::Dorvak;
        plan.route.ip = "10.0.0.1";
        plan.route.blanksBeforeIp = 2;
        plan.route.label = "10.0.0.1";
        plan.route.rangeFirst = -5;
        plan.route.rangeEnd = 400000000;
        plan.deliveredThrough = 10;
        plan.dropped = {12, 14};
        plan.renumbered = true;
        plan.counted = 9;
        plan.paths = QStringList{"a", "b", "c", "d"};
        plan.offsets = {1, 2, 3, 4};
        const DeliveryPlan back = DeliveryPlan::decode(plan.encode());
        QCOMPARE(back.encode(), plan.encode());
        QCOMPARE(back.route.blanksBeforeIp, 2);
        QCOMPARE(back.dropped, plan.dropped);
        QVERIFY_THROWS_EXCEPTION(DeviceError, DeliveryPlan::decode(plan.encode().chopped(1)));
    }

    // What a run that ended early left in the files: bytes of veri.txt, of the backup file and
    // of veri2.txt beyond where they were, and whether tarih_disi.txt got its line. The plan
    // appends the lines of positions 11 and 12, then 13 apart, then 14 and 15, in that order,
    // so each file holds a prefix of what it was to get.
    void runEndedEarly_data() {
        QTest::addColumn<int>("veriBytes");
        QTest::addColumn<int>("backupBytes");
        QTest::addColumn<int>("secondBytes");
        QTest::addColumn<bool>("apart");
        QTest::addColumn<bool>("stranger"); // another writer appended after the run ended
        QTest::addColumn<int>("delivered"); // records marked, from position 11 on
        QTest::addColumn<int>("lines");     // of them in the record files
        const int line = mainLine(0).size();
        QTest::newRow("nothing written") << 0 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("veri.txt ends in half a line")
            << line + 9 << 0 << 0 << false << false << 2 << 2;
        QTest::newRow("copies behind veri.txt")
            << 2 * line << line << 0 << false << false << 2 << 2;
        QTest::newRow("another writer after it")
            << 2 * line << 2 * line << 2 * line << false << true << 2 << 2;
        QTest::newRow("the record apart, then half a line")
            << 3 * line + 20 << 3 * line << 2 * line << true << false << 5 << 4;
        QTest::newRow("everything") << 4 * line << 4 * line << 4 * line << true << false << 5 << 4;
    }
    void runEndedEarly() {
        QFETCH(int, veriBytes);
        QFETCH(int, backupBytes);
        QFETCH(int, secondBytes);
        QFETCH(bool, apart);
        QFETCH(bool, stranger);
        QFETCH(int, delivered);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QByteArray before = "onceki\r\n";
        const QByteArray strangerLine = "00999 05.03.2024 09:00:00 01 00  10.0.0.9\r\n";
        for (const char* name : {"veri.txt", "veri2.txt"})
            QVERIFY(writeFileBytes(folder + name, before));
        LogDatabase log(folder);
        DeliveredRecords books(log);
        DeliveryPlan plan;
        plan.terminal = "SV1";
        plan.rowId = "1";
        plan.route.ip = "10.0.0.1";
        plan.route.blanksBeforeIp = 2;
        plan.route.rangeFirst = wire::wallSeconds(QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
        plan.route.rangeEnd = wire::wallSeconds(QDateTime(Today.addDays(1), QTime(0, 0)));
        plan.deliveredThrough = 10;
        {
            RecordFiles files(folder, true, Today);
            plan.paths = files.paths();
            plan.offsets = files.sizes();
        }
        const std::vector<wire::WireRecord> records = answerRecords();
        const ByteVector answer = wire::encodePositionedRecords(records.data(), 5, 16);
        QVERIFY(books.notePending("SV1", plan.encode(), answer) > 0);
        QByteArray planned;
        for (int i : {0, 1, 3, 4})
            planned += mainLine(i);
        // What reached the files before the run ended.
        const auto append = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(bytes);
        };
        append(plan.paths.at(0), planned.left(veriBytes));
        append(plan.paths.at(1), planned.left(backupBytes));
        append(plan.paths.at(2), planned.left(secondBytes));
        if (apart)
            append(plan.paths.at(3), "00102 31.12.2009 08:00:00 01 00  10.0.0.1\r\n");
        if (stranger)
            append(plan.paths.at(0), strangerLine);

        int recovered = -1;
        recoverPending(books, [&](const DeliveryPlan&, const Delivered& d) {
            recovered = d.records + d.outside;
            QCOMPARE(d.records, lines);
        });
        QCOMPARE(recovered, delivered);
        QVERIFY(books.pendingIds().empty());
        // Positions up to the last record delivered are marked; the rest comes again.
        QCOMPARE(books.mark("SV1").position, std::uint64_t(delivered == 0 ? 0 : 10 + delivered));
        // A line cut at the end of veri.txt was ended whole; the copies hold what it holds.
        const QByteArray got = planned.left(lines * mainLine(0).size());
        QCOMPARE(readFileBytes(plan.paths.at(0)), before + got + (stranger ? strangerLine : ""));
        QCOMPARE(readFileBytes(plan.paths.at(1)), got);
        QCOMPARE(readFileBytes(plan.paths.at(2)), before + got);
    }
};

QTEST_GUILESS_MAIN(TestDeliveryPlan)
#include "test_delivery_plan.moc"
