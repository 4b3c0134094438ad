// selvanor status over a list of emulated terminals of every kind an administrator meets (up,
// refusing, silent, full, drifting, never collected, telling nonsense, answering 64 MiB), as a
// person reads it, as a script reads its JSON, and as monitoring reads its metrics; and the
// metrics of selvanor collect.

#include "../collection/collection_fixture.h"
#include "../collection/dead_port.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

using namespace fixture;

namespace {

// A terminal with its own clock (the computer's) and serial number, holding records.
QJsonObject terminalState(const QString& serial, int records) {
    // Without "clock" the emulator keeps the computer's time. Record ids start at "100", and the
    // day is 1 + i % 9, which stays a single digit for the zero-padded pattern; for example i = 10
    // gives day 2.
    QJsonObject state = EmulatorProcess::defaultState();
    state.remove(QStringLiteral("clock"));
    state.insert(QStringLiteral("serial"), serial);
    QJsonArray list;
    for (int i = 0; i < records; ++i)
        list.append(record(QString::number(100 + i),
                           QStringLiteral("2026-11-0%1 08:30:00").arg(1 + i % 9)));
    state.insert(QStringLiteral("records"), list);
    return state;
}

// Turns the encoded bytes into hex text, the form the emulator's info_answer fault takes.
QString hex(const ByteVector& bytes) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                                   .toHex());
}

// exitCode stays -1 when the process did not end normally, for example when it crashed or timed
// out.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the status command on the folder with any extra arguments, waiting at most 60 seconds, and
// decodes both streams as UTF-8.
Run status(const QString& folder, const QStringList& args) {
    QProcess process;
    process.start(selvanorPath(), QStringList{"status", "--folder", folder} + args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Returns an empty list when the file cannot be opened, so a later contains check fails instead of
// aborting.
QStringList metricLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestStatusCommand : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<EmulatorProcess>> terminals_;
    // The shared store that every terminal below is registered in; tests read its folder and
    // paths.
    std::unique_ptr<Store> store_;
    QHash<QString, QJsonObject> byName_; // the JSON of each terminal
    QString checked_;                    // the document's "checked"
    Run json_;
    Run text_;
    // Maps each terminal's name to the id the store gave it; the metric labels carry these ids.
    QMap<QString, QString> ids_;

    // Emulators live in terminals_ for the whole test object. unique_ptr keeps the returned
    // reference valid as the vector grows. A start failure aborts the run with qFatal, since the
    // shared setup cannot go on.
    EmulatorProcess& start(const QJsonObject& state, const QStringList& arguments = {}) {
        terminals_.push_back(std::make_unique<EmulatorProcess>());
        EmulatorOptions options;
        options.arguments = arguments;
        if (!terminals_.back()->start(state, options))
            qFatal("%s", qPrintable(terminals_.back()->errorText()));
        return *terminals_.back();
    }
    void add(const QString& name, quint16 port) {
        ids_.insert(name, store_->ethernet(name, "127.0.0.1", port).id);
    }

private Q_SLOTS:
    // Builds eight terminals, collects from four of them, and then runs status twice: once for
    // JSON plus metrics, once for text. Every later test reads these stored results.
    void initTestCase() {
        store_ = std::make_unique<Store>();
        add("A Açık", start(terminalState("SV-ACIK", 3)).port());
        ids_.insert("B Reddeden", store_->ethernet("B Reddeden", "127.0.0.2", deadPort()).id);
        add("C Sessiz", start(terminalState("SV-SESSIZ", 1), {"--silent", "*"}).port());
        QJsonObject full = terminalState("SV-DOLU", 10);
        // A records capacity of 10 with 10 records held gives "kayıtlar %100 dolu (10/10)".
        full.insert("capacities", QJsonObject{{"records", 10}});
        add("D Dolu", start(full).port());
        QJsonObject drifting = terminalState("SV-KAYAN", 1);
        // The clock is one hour ahead; the warning is only matched by its "+3" prefix, as the
        // exact seconds can vary.
        drifting.insert("clock",
                        QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss"));
        add("E Kayan", start(drifting).port());
        add("F Yeni", start(terminalState("SV-YENI", 2)).port());
        // Nonsense: a serial and a model with control characters, a count beyond any terminal,
        // a capacity of 0.
        TerminalInfo nonsense;
        nonsense.serial = QStringLiteral("SV\x1b[2J");
        nonsense.model = QStringLiteral("SVR\r\n100");
        nonsense.firmware = QStringLiteral("2.4.1");
        nonsense.clock = QDateTime::currentDateTime();
        nonsense.users = {5'000'000'000'000LL, 3000};
        nonsense.cards = {2, 0};
        nonsense.records = {1, 100};
        nonsense.lastPosition = 1;
        QJsonObject lying = terminalState("SV-YALAN", 1);
        lying.insert("faults",
                     QJsonObject{{"info_answer", hex(wire::encodeTerminalInfo(nonsense))}});
        add("G Yalan", start(lying).port());
        QJsonObject huge = terminalState("SV-KOCA", 1);
        huge.insert("faults", QJsonObject{{"info_answer_bytes", 64 * 1024 * 1024}});
        add("H Koca", start(huge).port());
        // The name is set straight in the store with CR, LF and ESC, which gives the escaped
        // console line and the metric label checked later.
        store_->setColumn(ids_.value("H Koca"), "Terminal", "H Koca\r\n\x1b[31m");

        writeSettings(store_->folder(), "yeniKayit=1\r\n");
        // Only A, D, E and G are collected, so B, C, F and H report "hiç aktarılmadı".
        for (const QString name : {"A Açık", "D Dolu", "E Kayan", "G Yalan"})
            QCOMPARE(collect(store_->folder(), {"--terminal", name}).exitCode, 0);

        json_ = status(store_->folder(), {"--json", "--metrics", store_->path("durum.prom")});
        text_ = status(store_->folder(), {});
        const QJsonObject document = QJsonDocument::fromJson(json_.out.toUtf8()).object();
        checked_ = document.value("checked").toString();
        for (const QJsonValue v : document.value("terminals").toArray())
            byName_.insert(v.toObject().value("name").toString(), v.toObject());
    }

    // An empty "serial" stands for JSON null. "line" is the start of the terminal's console line,
    // with %1 taken as the port.
    void everyTerminal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("serial"); // "" for null
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("line"); // how its line on the console begins
        QTest::newRow("up") << "A Açık"
                            << "tamam" << true << "SV-ACIK" << QStringList()
                            << "A Açık 127.0.0.1:%1: tamam; seri SV-ACIK, model SVR100, yazılım "
                               "terminal-emulator; kullanıcı 0/10000, parmak izi 0/20000, kart "
                               "0/10000, şifre 0/10000, kayıt 3/1000000; saat farkı ";
        QTest::newRow("refused")
            << "B Reddeden"
            << "hata" << false << ""
            << QStringList{"Terminal bağlantıyı reddetti (Connection refused)", "hiç aktarılmadı"}
            << "B Reddeden 127.0.0.2:%1: hata (Terminal bağlantıyı reddetti (Connection refused); "
               "hiç aktarılmadı); seri ?; son aktarım yok; bekleyen ?";
        QTest::newRow("silent")
            << "C Sessiz"
            << "hata" << false << ""
            << QStringList{"Terminal zamanında cevap vermedi.", "hiç aktarılmadı"}
            << "C Sessiz 127.0.0.1:%1: hata (Terminal zamanında cevap vermedi.; hiç "
               "aktarılmadı); seri ?; son aktarım yok; bekleyen ?";
        QTest::newRow("full") << "D Dolu"
                              << "uyarı" << true << "SV-DOLU"
                              << QStringList{"kayıtlar %100 dolu (10/10)"}
                              << "D Dolu 127.0.0.1:%1: uyarı (kayıtlar %100 dolu (10/10)); seri "
                                 "SV-DOLU,";
        QTest::newRow("drifting") << "E Kayan"
                                  << "uyarı" << true << "SV-KAYAN" << QStringList{"saat farkı +3"}
                                  << "E Kayan 127.0.0.1:%1: uyarı (saat farkı +3";
        QTest::newRow("never collected")
            << "F Yeni"
            << "uyarı" << true << "SV-YENI" << QStringList{"hiç aktarılmadı"}
            << "F Yeni 127.0.0.1:%1: uyarı (hiç aktarılmadı); seri SV-YENI,";
        QTest::newRow("nonsense shown as unknown")
            << "G Yalan"
            << "tamam" << true << "" << QStringList()
            << "G Yalan 127.0.0.1:%1: tamam; seri ?, model ?, yazılım 2.4.1; kullanıcı ?, "
               "parmak izi ?, kart 2/?, şifre ?, kayıt 1/100; saat farkı ";
        QTest::newRow("64 MiB answer")
            << "H Koca\r\n\x1b[31m"
            << "uyarı" << true << ""
            << QStringList{"Terminal bilgisi alınamadı: Terminalden bozuk bir cevap geldi.",
                           "hiç aktarılmadı"}
            << "H Koca\\r\\n\\e[31m 127.0.0.1:%1: uyarı (Terminal bilgisi alınamadı: Terminalden "
               "bozuk bir cevap geldi.; hiç aktarılmadı); seri ?; son aktarım yok; bekleyen ?";
    }
    void everyTerminal() {
        QFETCH(QString, name);
        QFETCH(QString, state);
        QFETCH(bool, reachable);
        QFETCH(QString, serial);
        QFETCH(QStringList, warnings);
        QFETCH(QString, line);
        const QJsonObject o = byName_.value(name);
        QVERIFY2(!o.isEmpty(), qPrintable(json_.out + json_.err));
        QCOMPARE(o.value("state").toString(), state);
        QCOMPARE(o.value("reachable").toBool(), reachable);
        QCOMPARE(o.value("serial").toString(), serial);
        QCOMPARE(o.value("serial").isNull(), serial.isEmpty());
        const QJsonArray told = o.value("warnings").toArray();
        QCOMPARE(told.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(told.at(i).toString().startsWith(warnings.at(i)),
                     qPrintable(told.at(i).toString()));
        const QString address = o.value("address").toString();
        // The port is the part of "address" after the first colon.
        const QString expected = line.arg(address.section(QLatin1Char(':'), 1));
        QStringList lines = text_.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString* found = nullptr;
        for (const QString& l : lines)
            found = !found && l.startsWith(expected) ? &l : found;
        QVERIFY2(found, qPrintable(expected + "\n---\n" + text_.out));
    }

    // What the list tells beyond the word: waiting records, the last collection, unknown as null.
    void figures() {
        const QJsonObject up = byName_.value("A Açık");
        // A's three records were all collected by its one collect run, so none are waiting and the
        // last collection moved 3 lines.
        QCOMPARE(up.value("waiting_records").toInt(-1), 0);
        QCOMPARE(up.value("last_collection_lines").toInt(), 3);
        QVERIFY(
            QDateTime::fromString(up.value("last_collection").toString(), Qt::ISODate).isValid());
        QCOMPARE(up.value("records").toObject().value("count").toInt(), 3);
        QVERIFY(qAbs(up.value("clock_difference_seconds").toInt(9999)) < 60);
        const QJsonObject fresh = byName_.value("F Yeni");
        // F was never collected, so both of its records are waiting and its last collection is
        // null.
        QCOMPARE(fresh.value("waiting_records").toInt(-1), 2);
        QVERIFY(fresh.value("last_collection").isNull());
        const QJsonObject lying = byName_.value("G Yalan");
        QVERIFY(lying.value("model").isNull());
        QVERIFY(lying.value("users").toObject().value("count").isNull());
        QVERIFY(lying.value("cards").toObject().value("capacity").isNull());
        QCOMPARE(lying.value("cards").toObject().value("count").toInt(), 2);
        QVERIFY(byName_.value("B Reddeden").value("clock_difference_seconds").isNull());
        QVERIFY(QDateTime::fromString(checked_, Qt::ISODate).isValid());
        // In the list's order, and a count of each state at the end.
        QCOMPARE(json_.exitCode, 1);
        QCOMPARE(text_.exitCode, 1);
        // The count adds up to 8: 2 tamam (A, G), 4 uyarı (D, E, F, H) and 2 hata (B, C).
        QCOMPARE(text_.out.split('\n', Qt::SkipEmptyParts).last(),
                 QStringLiteral("8 terminal: 2 tamam, 4 uyarı, 2 hata"));
    }

    void metrics() {
        const QStringList lines = metricLines(store_->path("durum.prom"));
        // The label pattern shared by the per-terminal metrics: the store id, then the name.
        const QString up = QStringLiteral("{id=\"%1\",terminal=\"%2\"}");
        for (const QString& expected :
             {"selvanor_status_terminal_up" + up.arg(ids_["A Açık"], "A Açık") + " 1",
              "selvanor_status_terminal_up" + up.arg(ids_["B Reddeden"], "B Reddeden") + " 0",
              "selvanor_status_terminal_up" + up.arg(ids_["H Koca"], "H Koca\uFFFD\\n\uFFFD[31m") +
                  " 1",
              "selvanor_status_terminal_state" + up.arg(ids_["D Dolu"], "D Dolu") + " 1",
              QStringLiteral("selvanor_status_terminal_count{id=\"%1\",terminal=\"D Dolu\","
                             "kind=\"records\"} 10")
                  .arg(ids_["D Dolu"]),
              "selvanor_status_terminal_waiting_records" + up.arg(ids_["F Yeni"], "F Yeni") + " 2"})
            QVERIFY2(lines.contains(expected), qPrintable(expected));
    }

    // Status 2 is given for usage faults: an unknown terminal name, parallel 65, a stray argument,
    // and a metrics path in a folder that does not exist.
    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("one terminal that answers") << QStringList{"--terminal", "A Açık"} << 0;
        QTest::newRow("one terminal that does not")
            << QStringList{"--terminal", "B Reddeden", "--parallel", "1"} << 1;
        QTest::newRow("no such terminal") << QStringList{"--terminal", "Yok"} << 2;
        QTest::newRow("parallel 65") << QStringList{"--parallel", "65"} << 2;
        QTest::newRow("unexpected argument") << QStringList{"hepsi"} << 2;
        QTest::newRow("metrics file cannot be written")
            << QStringList{"--terminal", "A Açık", "--metrics", "/nonexistent/durum.prom"} << 2;
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        const Run run = ::status(store_->folder(), args);
        QCOMPARE(run.exitCode, status);
        // Text on stderr appears exactly when the exit code is 2.
        QCOMPARE(run.err.isEmpty(), status != 2);
    }

    // A terminal that failed twice and one that delivered, as the collection's metrics tell it.
    void collectMetrics() {
        const QString path = store_->path("aktarim.prom");
        // Both runs write to the same file; the failed count of 2 shows the file keeps counts
        // across runs.
        for (int run = 0; run < 2; ++run)
            QCOMPARE(
                collect(store_->folder(), {"--terminal", "B Reddeden", "--metrics", path}).exitCode,
                1);
        const QStringList lines = metricLines(path);
        const QString labels = QStringLiteral("{id=\"%1\",terminal=\"%2\"}");
        for (const QString& expected : {QStringLiteral("selvanor_collect_exit_status 1"),
                                        "selvanor_collect_terminal_success" +
                                            labels.arg(ids_["B Reddeden"], "B Reddeden") + " 0",
                                        "selvanor_collect_terminal_failed_collections" +
                                            labels.arg(ids_["B Reddeden"], "B Reddeden") + " 2",
                                        "selvanor_collect_terminal_failed_collections" +
                                            labels.arg(ids_["A Açık"], "A Açık") + " 0"})
            QVERIFY2(lines.contains(expected), qPrintable(expected + "\n" + lines.join('\n')));
        // A has one last-collection timestamp line from its collect in initTestCase; B, never
        // delivered, has none.
        QVERIFY(lines
                    .filter("selvanor_collect_terminal_last_collection_timestamp_seconds" +
                            labels.arg(ids_["A Açık"], "A Açık"))
                    .size() == 1);
        QVERIFY(lines
                    .filter("selvanor_collect_terminal_last_collection_timestamp_seconds" +
                            labels.arg(ids_["B Reddeden"], "B Reddeden"))
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStatusCommand)
#include "test_status_command.moc"
