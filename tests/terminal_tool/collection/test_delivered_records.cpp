// What Log.db keeps of delivered records: per terminal identity the position delivered up to,
// punches per day counted once, the row's identity, notes of deliveries under way; and the keys
// an earlier release kept per row, each record taken as often as it was delivered, from a Log.db
// of that shape and from one whose keys are still text.

#include "collection_fixture.h"
#include "delivered_records.h"
#include "log_database.h"

#include <QTest>

using namespace fixture;

namespace {

// "enroll|yyyy-MM-dd HH:mm:ss|machine|state"
std::vector<wire::WireRecord> punches(const QStringList& texts) {
    std::vector<wire::WireRecord> out;
    for (const QString& text : texts) {
        const QStringList f = text.split(QLatin1Char('|'));
        out.push_back(wireRecord(f.at(0), f.at(1), f.at(2).toInt(), f.at(3).toInt()));
    }
    return out;
}

// The records as a terminal's answer brings them: in time order.
template <typename Visit>
void forEachView(const std::vector<wire::WireRecord>& records, Visit visit) {
    const ByteVector answer = wire::encodeRecords(records);
    wire::RecordReader reader(answer);
    wire::RecordView view;
    while (reader.next(view))
        visit(view);
}

const QString Row = QStringLiteral("1");
const QString Serial = QStringLiteral("SV1");

} // namespace

class TestDeliveredRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void legacyKeysTakeEachDeliveredRecordOnce_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QStringList>("probed");
        QTest::addColumn<QList<bool>>("taken");
        for (const QString shape : {"binary", "text"}) {
            QTest::addRow("%s: numbers, text and a tab in the number", qPrintable(shape))
                << shape
                << QStringList{"7|2024-03-04 08:00:00|1|0", "0042|2024-03-05 08:00:00|1|0",
                               "12\t3|2024-03-05 17:30:05|2|1"}
                << QStringList{"7|2024-03-04 08:00:00|1|0",    "7|2024-03-04 08:00:00|1|1",
                               "7|2024-03-04 08:00:00|2|0",    "7|2024-03-04 08:00:01|1|0",
                               "0042|2024-03-05 08:00:00|1|0", "42|2024-03-05 08:00:00|1|0",
                               "12\t3|2024-03-05 17:30:05|2|1"}
                << QList<bool>{true, false, false, false, true, false, true};
            QTest::addRow("%s: the same punch twice", qPrintable(shape))
                << shape
                << QStringList{"7|2024-03-04 08:00:00|1|0", "7|2024-03-04 08:00:00|1|0",
                               "8|1999-12-31 23:59:59|1|9"}
                << QStringList{"8|1999-12-31 23:59:59|1|9", "7|2024-03-04 08:00:00|1|0",
                               "7|2024-03-04 08:00:00|1|0", "7|2024-03-04 08:00:00|1|0"}
                << QList<bool>{true, true, true, false};
        }
        // A damaged row ends at its last whole key: the record cut off arrives again.
        QTest::newRow("binary, row cut short")
            << "cut" << QStringList{"7|2024-03-04 08:00:00|1|0", "9|2024-03-04 09:00:00|1|0"}
            << QStringList{"7|2024-03-04 08:00:00|1|0", "9|2024-03-04 09:00:00|1|0"}
            << QList<bool>{true, false};
    }
    void legacyKeysTakeEachDeliveredRecordOnce() {
        QFETCH(QString, shape);
        QFETCH(QStringList, marked);
        QFETCH(QStringList, probed);
        QFETCH(QList<bool>, taken);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (shape == "text") {
            keepTextKeys(folder, Row, punches(marked), "2024-03-05T18:00:00");
        } else {
            keepBinaryKeys(folder, Row, punches(marked));
            if (shape == "cut") {
                LogDatabase log(folder);
                log.run("UPDATE DeliveredKeys SET Keys = substr(Keys, 1, length(Keys) - 1)");
            }
        }
        LogDatabase log(folder);
        DeliveredRecords delivered(log);
        LegacyKeys keys = delivered.legacyKeys(Row, Serial);
        LegacyKeys otherRow = delivered.legacyKeys("2", Serial);
        QList<bool> got;
        forEachView(punches(probed), [&](const wire::RecordView& r) {
            got << keys.take(r);
            QVERIFY(!otherRow.take(r));
        });
        QCOMPARE(got, taken);
        // Text keys are converted once and gone.
        QVERIFY(!log.run("SELECT 1 FROM sqlite_master WHERE name = 'DeliveredDay'").next());
    }

    // The keys of a row serve only the first terminal the row reports, until it delivered by
    // position; they are removed by the run that used them.
    void legacyKeysServeTheRowsFirstTerminalOnly_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("used");
        QTest::newRow("no history yet") << "" << true;
        QTest::newRow("the row reported this terminal already") << "same" << true;
        QTest::newRow("the row reached another terminal") << "other" << false;
        QTest::newRow("this terminal delivered by position") << "position" << false;
    }
    void legacyKeysServeTheRowsFirstTerminalOnly() {
        QFETCH(QString, before);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        keepBinaryKeys(folder, Row, punches({"7|2024-03-04 08:00:00|1|0"}));
        LogDatabase log(folder);
        DeliveredRecords delivered(log);
        DeliveryUpdate update;
        update.terminal = before == "other" ? QStringLiteral("SV2") : Serial;
        update.rowId = Row;
        if (before == "position") {
            update.position = 3;
            update.rowId.clear();
        }
        if (!before.isEmpty())
            delivered.markDelivered(update);
        QCOMPARE(!delivered.legacyKeys(Row, Serial).empty(), used);
        update.terminal = Serial;
        update.rowId = Row;
        update.dropLegacy = true;
        delivered.markDelivered(update);
        QVERIFY(delivered.legacyKeys(Row, Serial).empty());
    }

    // Positions only go forward (unless the terminal numbers its records anew); punches per day
    // are added by runs that know positions and at least a day's count by runs that do not; a
    // row's identity is the last it reported; the note of a delivery goes with its mark.
    void marks() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        LogDatabase log(folder);
        DeliveredRecords delivered(log);
        const qint64 note = delivered.notePending(Serial, "plan", ByteVector{1, 2, 3});
        QCOMPARE(delivered.pendingIds(), std::vector<qint64>{note});
        DeliveryUpdate update;
        update.terminal = Serial;
        update.rowId = Row;
        update.position = 10;
        update.positionKey = {9};
        update.counted = 10;
        update.added = {{8800, 4}, {8801, 2}};
        update.linesAppended = 6;
        update.pendingId = note;
        delivered.markDelivered(update);
        QVERIFY(delivered.pendingIds().empty());
        update = {};
        update.terminal = Serial;
        update.rowId = Row;
        update.position = 7; // an older run finishing late
        update.atLeast = {{8801, 5}, {8802, 1}};
        update.added = {{8800, 1}};
        delivered.markDelivered(update);
        DeliveryMark mark = delivered.mark(Serial);
        QCOMPARE(mark.position, std::uint64_t(10));
        QCOMPARE(mark.positionKey, ByteVector{9});
        QCOMPARE(mark.counted, std::uint64_t(10));
        QCOMPARE(mark.lastCount, 0);
        QVERIFY(mark.lastRun.isValid());
        const QDate day = QDate(2000, 1, 1).addDays(8800);
        QCOMPARE(delivered.dayPunches(Serial, day, day.addDays(30)),
                 (std::map<QDate, int>{{day, 5}, {day.addDays(1), 5}, {day.addDays(2), 1}}));
        update = {};
        update.terminal = Serial;
        update.position = 2;
        update.renumbered = true;
        update.counted = 2;
        delivered.markDelivered(update);
        QCOMPARE(delivered.mark(Serial).position, std::uint64_t(2));
        QCOMPARE(delivered.mark(Serial).counted, std::uint64_t(2));
        update = {};
        update.terminal = "SV2";
        update.rowId = Row;
        delivered.markDelivered(update);
        QCOMPARE(delivered.rowTerminals().value(Row), QStringLiteral("SV2"));
        QCOMPARE(delivered.marks().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDeliveredRecords)
#include "test_delivered_records.moc"
