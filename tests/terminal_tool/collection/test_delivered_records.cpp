// The delivered records of "Yalnız yeni kayıtları aktar" as Log.db keeps them: each record taken
// as often as it was delivered, from a Log.db of today's shape and from one whose keys are still
// text.

#include "collection_fixture.h"
#include "delivered_records.h"
#include "log_database.h"

#include <QTest>
#include <algorithm>
#include <limits>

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

const QString Terminal = QStringLiteral("1");

} // namespace

class TestDeliveredRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void takesEachDeliveredRecordOnce_data() {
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
    void takesEachDeliveredRecordOnce() {
        QFETCH(QString, shape);
        QFETCH(QStringList, marked);
        QFETCH(QStringList, probed);
        QFETCH(QList<bool>, taken);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (shape == "text") {
            keepTextKeys(folder, Terminal, punches(marked), "2024-03-05T18:00:00");
        } else {
            LogDatabase log(folder);
            NewlyDelivered written;
            forEachView(punches(marked), [&](const wire::RecordView& r) { written.add(r); });
            DeliveredRecords(log).markDelivered(Terminal, written, std::nullopt);
            if (shape == "cut")
                log.run("UPDATE DeliveredKeys SET Keys = substr(Keys, 1, length(Keys) - 1)");
        }
        LogDatabase log(folder);
        DeliveredRecords delivered(log);
        DeliveredSet set = delivered.delivered(Terminal, QDate(1999, 1, 1), QDate(2024, 12, 31));
        DeliveredSet otherTerminal =
            delivered.delivered("2", QDate(1999, 1, 1), QDate(2024, 12, 31));
        QList<bool> got;
        forEachView(punches(probed), [&](const wire::RecordView& r) {
            got << set.take(r);
            QVERIFY(!otherTerminal.take(r));
        });
        QCOMPARE(got, taken);
        // The mark stays on the newest day; text keys are converted once and gone.
        std::int64_t newest = std::numeric_limits<std::int64_t>::min();
        for (const wire::WireRecord& r : punches(marked))
            newest = std::max(newest, r.seconds);
        QCOMPARE(delivered.marks().value(Terminal).lastDay, wire::fromWallSeconds(newest).date());
        QVERIFY(!log.run("SELECT 1 FROM sqlite_master WHERE name = 'DeliveredDay'").next());
    }
};

QTEST_GUILESS_MAIN(TestDeliveredRecords)
#include "test_delivered_records.moc"
