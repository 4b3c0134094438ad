// The data module against a real latin5 PDKS database: connection settings, look-up lists,
// the personnel list, NextCode and the terminal table.

#include "credential_run.h"
#include "ini_file.h"
#include "pdks_test_db.h"
#include "scripted_prompt.h"
#include "terminal_definitions.h"
#include "tfrmdmmysql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using Kind = ScriptedPrompt::Kind;

// Qt Test runs each private slot as one test, in declaration order; a slot ending in _data fills
// the rows for the slot of the same name, and initTestCase runs once before all of them.
class TestPdksDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void captionSuffix_data();
    void captionSuffix();
    void portNotANumber();
    void silentServerIsGivenUpOn();
    void warnsOnceHoweverManyQueriesFail();
    void queryThatNeverRanHasNoRows();
    void failuresSayWhatToDoFirst_data();
    void failuresSayWhatToDoFirst();
    void droppedConnectionIsOpenedAgain_data();
    void droppedConnectionIsOpenedAgain();
    void lookupListsInTurkishOrder();
    void personnel_data();
    void personnel();
    void personWithoutGroupIsListed();
    void nextCode_data();
    void nextCode();
    void newTerminalRowsAndTurkishLettersBothWays();
    void choosingPostsAtOnce();
    void deletingAsks();

private:
    // A data module connected to db through a Settings.ini of its own.
    void connect(TfrmDMMYSQL& dm, const PdksTestDb& db, ScriptedPrompt& prompt);

    // The fixture server that initTestCase opens; freshDatabase is called on it to give tests
    // their own database when they write or break something.
    PdksTestDb server_;
    // The database "pdks_dbtest", shared by the tests that only read; the expected counts
    // elsewhere (five group entries, 20 persons, 16 of them not passive) come from its rows.
    PdksTestDb seeded_;
    // One subfolder per database name holds that database's Settings.ini;
    // warnsOnceHoweverManyQueriesFail points into a "missing" subfolder that nothing creates.
    QTemporaryDir folder_;
};

// If the fixture cannot be opened, error carries the reason into the failure message, and Qt Test
// then skips every other test.
void TestPdksDatabase::initTestCase() {
    QString error;
    server_ = PdksTestDb::fromFixture(&error);
    QVERIFY2(server_.isValid(), qPrintable(error));
    // Called without the second argument that nextCode and
    // newTerminalRowsAndTurkishLettersBothWays pass as false.
    seeded_ = server_.freshDatabase("pdks_dbtest");
    QVERIFY(folder_.isValid());
}

// Writes the database's settings into its own subfolder, connects through ConnectDatabase, then
// checks the connection is open, the caption suffix and that nothing was shown; on failure the
// prompt texts are printed.
void TestPdksDatabase::connect(TfrmDMMYSQL& dm, const PdksTestDb& db, ScriptedPrompt& prompt) {
    // Kept for the test's run: a connection the server drops is opened again from it.
    const QString dir = folder_.filePath(db.database);
    // mkpath also succeeds when the folder is already there, so a second connect to the same
    // database name reuses it.
    QVERIFY(QDir().mkpath(dir));
    db.writeSettingsIni(dir);
    const std::optional<QString> suffix =
        ConnectDatabase(dm, QDir(dir).filePath("Settings.ini"), prompt);
    QVERIFY(suffix);
    QVERIFY2(dm.MyConnection1.isOpen(), qPrintable(prompt.texts().join('\n')));
    QCOMPARE(*suffix, "      [Server=" + db.host + ",  Veritabanı=" + db.database + "]");
    // A successful connect shows nothing, so any entry here is a warning or error that should not
    // be.
    QVERIFY(prompt.entries().isEmpty());
}

// Rows where the connection fails: ConnectDatabase still returns a suffix built from whatever
// Settings.ini held, and shows exactly one warning.
void TestPdksDatabase::captionSuffix_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("reason"); // the line after "Veritabanına bağlanamadı...."
    const QString unreachable = "Sunucuya ulaşılamadı: sunucu adını, portu ve ağ bağlantısını "
                                "kontrol edin. (";
    const QString noServer = "Sunucu adı girilmemiş: veritabanı sunucusunun adını ya da adresini "
                             "girin. (";
    // A null ini makes captionSuffix write no file at all, so the port stays at 3306 and server
    // and database are blank.
    QTest::newRow("no Settings.ini")
        << QString() << "      [Server=,  Veritabanı=]" << 3306 << noServer;
    // Server and Database are taken from [Login] only, so here they stay blank while Port=1 from
    // [MySql] is still read, and the reason is the missing server name.
    QTest::newRow("server and database in the wrong section")
        << "[MySql]\r\nServer=127.0.0.1\r\nDatabase=pdks\r\nUser=pdks\r\nPort=1\r\n"
        << "      [Server=,  Veritabanı=]" << 1 << noServer;
    // Nothing listens on port 1 of the local host, so the reason is that the server cannot be
    // reached.
    QTest::newRow("unreachable server")
        << "[Login]\r\nServer=127.0.0.1\r\nDatabase=pdks\r\n[MySql]\r\nPort=1\r\n"
        << "      [Server=127.0.0.1,  Veritabanı=pdks]" << 1 << unreachable;
    // A complete Settings.ini for the fixture server, so only the password or the database name
    // differs from one that connects; the first arg call fills %1 to %4 and the second fills %5
    // with the port.
    const auto ini = [this](const QString& database, const QString& password) {
        return QStringLiteral("[Login]\r\nServer=%1\r\nDatabase=%2\r\n[MySql]\r\nUser=%3\r\n"
                              "Password=%4\r\nPort=%5\r\n")
            .arg(server_.host, database, server_.user, password)
            .arg(server_.port);
    };
    const QString suffix = "      [Server=" + server_.host + ",  Veritabanı=";
    // Each reason stops at the start of the server's own text, since captionSuffix only checks
    // that the warning begins with it.
    QTest::newRow("wrong password")
        << ini(seeded_.database, "yanlış") << suffix + seeded_.database + "]" << server_.port
        << "Kullanıcı adı ya da şifre yanlış: veritabanı kullanıcısını ve şifresini kontrol edin. "
           "(Access denied for user";
    QTest::newRow("no such database")
        << ini("pdks_yok", server_.password) << suffix + "pdks_yok]" << server_.port
        << "Sunucuda bu adla bir veritabanı yok: veritabanı adını kontrol edin. (Unknown database "
           "'pdks_yok')";
}

// Checks each failing connection: closed, the port read from the file, one entry only, captioned
// UYARI, beginning with the fixed first line and the row's reason.
void TestPdksDatabase::captionSuffix() {
    QFETCH(QString, ini);
    QFETCH(QString, suffix);
    QFETCH(int, port);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("Settings.ini");
    // isNull, not isEmpty, tells the "no Settings.ini" row apart, so that row leaves the path
    // without a file.
    if (!ini.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    QCOMPARE(ConnectDatabase(dm, path, prompt), std::optional<QString>(suffix));
    QVERIFY(!dm.MyConnection1.isOpen());
    QCOMPARE(dm.MyConnection1.port(), port);
    QCOMPARE(prompt.entries().size(), 1);
    const QString warning = prompt.texts(Kind::Warning).value(0);
    QVERIFY2(warning.startsWith("Veritabanına bağlanamadı....\n" + reason), qPrintable(warning));
    QCOMPARE(prompt.entries().first().caption, "UYARI");
}

// A Port that is not a whole number is an error, not a warning: ConnectDatabase returns no suffix
// at all and shows the client's own text in parentheses.
void TestPdksDatabase::portNotANumber() {
    QTemporaryDir dir;
    seeded_.writeSettingsIni(dir.path());
    IniFile ini(dir.filePath("Settings.ini"));
    QVERIFY(ini.load());
    // Only Port is changed (a letter o inside "33o6"), so every other setting would connect and
    // the port is the only cause.
    ini.setValue("MySql", "Port", "33o6");
    QVERIFY(ini.save());

    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    QCOMPARE(ConnectDatabase(dm, dir.filePath("Settings.ini"), prompt), std::nullopt);
    QVERIFY(!dm.MyConnection1.isOpen());
    QCOMPARE(prompt.texts(Kind::Error),
             QStringList{"Settings.ini dosyasındaki Port değeri bir tam sayı değil: veritabanı "
                         "sunucusunun portunu girin. ('33o6' is not a valid integer value)"});
    QCOMPARE(prompt.entries().size(), 1);
}

void TestPdksDatabase::silentServerIsGivenUpOn() {
    // Takes the connection but never greets: without a connect time-out the start would hang.
    QTcpServer silent;
    // listen picks a free local port; the server never writes, so the client waits for a greeting
    // that does not come.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    // A copy of the shared settings with only the port changed, so user and password are right and
    // the silence is the only failure.
    PdksTestDb unreachable = seeded_;
    unreachable.port = silent.serverPort();
    unreachable.writeSettingsIni(dir.path());
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    // As with the other connection failures, a suffix is still returned and the failure shows as a
    // warning.
    QVERIFY(ConnectDatabase(dm, dir.filePath("Settings.ini"), prompt));
    QVERIFY(!dm.MyConnection1.isOpen());
    const QStringList warnings = prompt.texts(Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith("Veritabanına bağlanamadı....\nSunucu zamanında cevap "
                                    "vermedi ya da bağlantıyı kesti: sunucunun çalıştığını "
                                    "kontrol edip yeniden deneyin. ("),
             qPrintable(warnings[0]));
}

// With no Settings.ini the connection never opens; the one warning comes from ConnectDatabase, and
// every later read reports its own error instead: 1 for the look-ups, 3 for personnel, 1 for the
// chosen terminals, 5 in all.
void TestPdksDatabase::warnsOnceHoweverManyQueriesFail() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    QVERIFY(ConnectDatabase(dm, folder_.filePath("missing/Settings.ini"), prompt));
    const std::array<LookupList, 6> lists = LoadLookupLists(dm, prompt);
    for (const LookupList& list : lists)
        QCOMPARE(list.names, QStringList{QString()});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(LoadPersonnel(dm, PersonnelFilter(), prompt), std::nullopt);
    QVERIFY(!LoadChosenTerminals(dm, prompt));
    QCOMPARE(prompt.texts(Kind::Warning).size(), 1);
    const QStringList errors = prompt.texts(Kind::Error);
    QCOMPARE(errors.size(), 5); // the look-ups stop at the first table
    // Each says what failed and why in Turkish, the client's own words after it.
    const QStringList what{"Seçim listesi okunamadı (grup tablosu).", "Personel listesi okunamadı.",
                           "Personel listesi okunamadı.", "Personel listesi okunamadı.",
                           "Seçili terminallerin listesi okunamadı."};
    // Each error is the failed read, then the same Turkish reason, then the client's text
    // beginning "Can't connect".
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(errors[i].startsWith(what[i] + " Veritabanına bağlı değil: sunucunun çalıştığını "
                                                "ve bağlantı ayarlarını kontrol edin. (Can't "
                                                "connect"),
                 qPrintable(errors[i]));
}

// A list whose query never ran (no connection) has no rows to give, at once.
void TestPdksDatabase::queryThatNeverRanHasNoRows() {
    // dm is never connected, so neither query has run, and each list comes back empty without
    // touching a server.
    TfrmDMMYSQL dm;
    QVERIFY(chosenTerminals(dm.qrycihaz).isEmpty());
    QVERIFY(credentialPersons(dm.qryper, PersonScope::Listed, 0).isEmpty());
    QVERIFY(credentialPersons(dm.qryper, PersonScope::SelectedPerson, 0).isEmpty());
}

// setup runs on a fresh database before connecting; what picks the one read or write that then
// fails; said is the expected start of its only error.
void TestPdksDatabase::failuresSayWhatToDoFirst_data() {
    QTest::addColumn<QString>("setup"); // statements on a fresh database
    QTest::addColumn<QString>("what");  // the read or write that fails
    QTest::addColumn<QString>("said");  // the message begins so, the database's words follow
    // Dropping bolum lets the first look-up table (grup) load, so the error names the table that
    // failed in parentheses.
    QTest::newRow("a look-up table missing")
        << "drop table bolum;"
        << "lookups"
        << "Seçim listesi okunamadı (bolum tablosu). Veritabanında PDKS'nin tablosu ya da sütunu "
           "eksik: bağlantı ayarlarındaki veritabanı adını kontrol edin. (Table";
    // No setup: the failure comes from writing a 16-character kod into an existing terminal row in
    // failuresSayWhatToDoFirst.
    QTest::newRow("a value too long")
        << ""
        << "post"
        << "Terminal kaydı yazılamadı. Girilen değer sütuna uymuyor (çok uzun ya da yanlış "
           "türde): değeri düzeltin. (Data too long";
    // The renamed table keeps its rows, but the statement names personel, so the missing-table
    // reason is given.
    QTest::newRow("the personnel table missing")
        << "rename table personel to personel_eski;"
        << "personnel"
        << "Personel listesi okunamadı. Veritabanında PDKS'nin tablosu ya da sütunu eksik: "
           "bağlantı ayarlarındaki veritabanı adını kontrol edin. (";
}

void TestPdksDatabase::failuresSayWhatToDoFirst() {
    QFETCH(QString, setup);
    QFETCH(QString, what);
    QFETCH(QString, said);
    // Every row asks for a database named pdks_failures, so each row's setup runs on a database
    // from freshDatabase.
    const PdksTestDb db = server_.freshDatabase("pdks_failures");
    if (!setup.isEmpty())
        db.client(setup);
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    if (what == "lookups") {
        LoadLookupLists(dm, prompt);
    } else if (what == "personnel") {
        QVERIFY(!LoadPersonnel(dm, PersonnelFilter(), prompt));
    } else {
        QVERIFY(OpenTerminalTable(dm, prompt));
        QSqlTableModel& table = dm.tblterminaller;
        // Row 0 is one of the fresh database's terminals; the 16-character value is not checked
        // when set, only when PostTerminalRows writes it.
        table.setData(table.index(0, table.fieldIndex("kod")), "0123456789ABCDEF");
        QVERIFY(!PostTerminalRows(dm, prompt));
    }
    const QStringList errors = prompt.texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    // The endsWith check holds the database's own words closed in parentheses after the Turkish
    // advice.
    QVERIFY2(errors[0].startsWith(said) && errors[0].endsWith(")"), qPrintable(errors[0]));
}

// Each row does one read or write after the server has killed dm's connection.
void TestPdksDatabase::droppedConnectionIsOpenedAgain_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("personnel list") << "personnel";
    QTest::newRow("look-up lists") << "lookups";
    QTest::newRow("next code") << "code";
    QTest::newRow("a terminal's choice, written") << "choice";
}

// The server drops the connection (idle too long, restarted, killed): the next read or write
// opens it again and is done, with nothing said.
void TestPdksDatabase::droppedConnectionIsOpenedAgain() {
    QFETCH(QString, action);
    const PdksTestDb db = server_.freshDatabase("pdks_dropped");
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    // Opened before the kill so that the "choice" row has terminal rows loaded to toggle.
    QVERIFY(OpenTerminalTable(dm, prompt));
    // connection_id is the server's id for dm's own connection; killing it from another client
    // drops it on the server side only, so dm finds out on its next use.
    QSqlQuery id(dm.MyConnection1);
    QVERIFY(id.exec("select connection_id()") && id.next());
    db.client("kill " + id.value(0).toString());
    if (action == "personnel") {
        // 16 is the seeded 20 persons minus the four passive ones listed in personnel_data, so the
        // default filter leaves passive persons out.
        QCOMPARE(LoadPersonnel(dm, PersonnelFilter(), prompt), std::optional<int>(16));
    } else if (action == "lookups") {
        // 5 is the blank entry plus the four group names that lookupListsInTurkishOrder expects.
        QCOMPARE(LoadLookupLists(dm, prompt)[0].names.size(), 5);
    } else if (action == "code") {
        // The fresh database holds terminals 01 to 03, so the next code is "4", a number with no
        // leading zero.
        QCOMPARE(dm.NextCode("terminaller", "kod"), "4");
    } else {
        // Row 2 is kod 03, which starts unchosen (see choosingPostsAtOnce), so the toggle must
        // have reached the database to read 1.
        QVERIFY(ToggleTerminalChoice(dm, 2, prompt));
        QCOMPARE(db.client("select secim from terminaller where kod='03';"), QByteArray("1\n"));
    }
    // Reopening is silent: no warning, error or message from any of the four actions.
    QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));
}

void TestPdksDatabase::lookupListsInTurkishOrder() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, seeded_, prompt);
    const std::array<LookupList, 6> lists = LoadLookupLists(dm, prompt);
    QVERIFY(prompt.entries().isEmpty());
    // Names come in Turkish alphabetical order (G, İ, Ş, Ü) behind a blank entry, not in id order.
    QCOMPARE(lists[0].names, QStringList({"", "Güvenlik", "İdari Personel", "Şoförler", "Üretim"}));
    // ids follow their names, so the blank name pairs with an empty id and Güvenlik with 3.
    QCOMPARE(lists[0].ids, QStringList({"", "3", "1", "4", "2"}));
    QCOMPARE(lists[5].names,
             QStringList({"", "Çağ Metal San. ve Tic. A.Ş.", "Öz Ilgın Lojistik Ltd. Şti."}));
    // names and ids are parallel lists of each look-up, the same length in every one of the six.
    for (const LookupList& list : lists)
        QCOMPARE(list.names.size(), list.ids.size());
}

// Each row gives a filter and the set of kartno values it must list; grupId 0 leaves the group
// unfiltered.
void TestPdksDatabase::personnel_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("grupId"); // 0: none
    QTest::addColumn<QStringList>("kartnos");

    const int all = int(PersonnelStatus::All), active = int(PersonnelStatus::Active),
              passive = int(PersonnelStatus::Passive);
    const int kartno = int(SearchColumn::Kartno), ad = int(SearchColumn::Ad),
              kartid = int(SearchColumn::Kartid);
    QTest::newRow("passive") << passive << ad << "" << 0
                             << QStringList{"00017", "00021", "00103", "312"};
    // Card numbers are matched anywhere inside, so "312" and "01200" both contain 12; "312" is
    // passive, so the active row drops it.
    QTest::newRow("kartno 12, everyone")
        << all << kartno << "12" << 0
        << QStringList{"00012", "01200", "01201", "01202", "12", "312"};
    QTest::newRow("kartno 12, active")
        << active << kartno << "12" << 0 << QStringList{"00012", "01200", "01201", "01202", "12"};
    // Case is ignored for Turkish letters too, so "çağ" finds a name written with capitals.
    QTest::newRow("Turkish letters, either case")
        << all << ad << "çağ" << 0 << QStringList{"00018"};
    // Lower-case "ismail" finds "İsmail", whose capital is the dotted İ.
    QTest::newRow("dotted capital I") << all << ad << "ismail" << 0 << QStringList{"00012"};
    // The quote is searched for as a literal quote, so only a name containing "a'r" matches; a
    // quote alone matches the same person.
    QTest::newRow("quote matches itself") << all << ad << "a'r" << 0 << QStringList{"01200"};
    QTest::newRow("lone quote") << all << ad << "'" << 0 << QStringList{"01200"};
    // A backslash in the search text matches no seeded person.
    QTest::newRow("backslash matches nothing here") << all << ad << "\\" << 0 << QStringList{};
    // Card ids are also matched anywhere inside: 2147483 occurs in just one card id.
    QTest::newRow("card id") << all << kartid << "2147483" << 0 << QStringList{"01202"};
    // _ stands for any one character: "1_02" matches the "1202" inside "01202" and no other card
    // number.
    QTest::newRow("underscore is any letter")
        << all << kartno << "1_02" << 0 << QStringList{"01202"};
    // Group id 2 is Üretim (see the ids in lookupListsInTurkishOrder); only its active members are
    // listed.
    QTest::newRow("group Üretim, active")
        << active << ad << "" << 2 << QStringList{"00015", "00016", "00018", "00025", "01202"};
}

void TestPdksDatabase::personnel() {
    QFETCH(int, status);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, grupId);
    QFETCH(QStringList, kartnos);

    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, seeded_, prompt);
    PersonnelFilter filter;
    filter.status = PersonnelStatus(status);
    filter.searchColumn = SearchColumn(column);
    filter.searchText = text;
    // Slot 0 of lookupIds is the group, as test_personnel_query's rows show (index 0 gives
    // pe.grupid).
    if (grupId)
        filter.lookupIds[0] = grupId;
    const std::optional<int> count = LoadPersonnel(dm, filter, prompt);
    QVERIFY2(count, qPrintable(prompt.texts().join('\n')));
    QStringList found;
    for (int row = 0; row < dm.qryper.rowCount(); ++row)
        found << dm.qryper.record(row).value("kartno").toString();
    found.sort(); // the database orders by its collation; the set is what matters here
    kartnos.sort();
    QCOMPARE(found, kartnos);
    // The count LoadPersonnel returns matches the rows the query model holds.
    QCOMPARE(*count, kartnos.size());
}

// Every status (20 persons): the person with no group is still listed, with null group and
// department names, and 00012 comes back with its joined group name.
void TestPdksDatabase::personWithoutGroupIsListed() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, seeded_, prompt);
    PersonnelFilter filter;
    filter.status = PersonnelStatus::All;
    QCOMPARE(LoadPersonnel(dm, filter, prompt), std::optional<int>(20));
    bool seen = false;
    for (int row = 0; row < dm.qryper.rowCount(); ++row) {
        const QSqlRecord r = dm.qryper.record(row);
        if (r.value("kartno") == "00020") {
            seen = true;
            QCOMPARE(r.value("isim").toString(), "Işıl Yıldırım");
            QVERIFY(r.isNull("grupad"));
            QVERIFY(r.isNull("bolumad"));
        }
        if (r.value("kartno") == "00012") {
            QCOMPARE(r.value("isim").toString(), "İsmail Şahin");
            QCOMPARE(r.value("grupad").toString(), "İdari Personel");
            QCOMPARE(r.value("webadres").toString(), "123456");
        }
    }
    QVERIFY(seen);
    // The list is ordered by kartno, and 00012 is the lowest card number of all 20.
    QCOMPARE(dm.qryper.record(0).value("kartno").toString(), "00012");
}

// Codes already in terminaller, and the code NextCode must give after them.
void TestPdksDatabase::nextCode_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("next");
    // With no rows the first code is "1".
    QTest::newRow("empty table") << QStringList{} << "1";
    QTest::newRow("after 7") << QStringList{"3", "7"} << "8";
    // "09" counts as 9, so the next code is 10, and the result has no leading zero.
    QTest::newRow("after 09") << QStringList{"01", "09"} << "10";
    // As text, "99" would come after "100" and give 100; as numbers the largest is 100 and the
    // next is 101.
    QTest::newRow("numbers, not text, after 99") << QStringList{"99", "100"} << "101";
}

void TestPdksDatabase::nextCode() {
    QFETCH(QStringList, codes);
    QFETCH(QString, next);
    // Passing false gives a terminaller with no rows of its own, as the "empty table" row needs,
    // before the row's codes are inserted.
    const PdksTestDb db = server_.freshDatabase("pdks_nextcode", false);
    for (const QString& code : codes)
        db.client(QString("insert into terminaller (kod) values ('%1');").arg(code));
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    QCOMPARE(dm.NextCode("terminaller", "kod"), next);
}

void TestPdksDatabase::newTerminalRowsAndTurkishLettersBothWays() {
    const PdksTestDb db = server_.freshDatabase("pdks_newrows", false);
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    QVERIFY(OpenTerminalTable(dm, prompt));
    QSqlTableModel& table = dm.tblterminaller;

    // The first new row gets kod 01: a new terminal row pads its code to two digits, unlike
    // NextCode's bare "1".
    QVERIFY(tblterminallerNewRecord(dm, 0, prompt));
    const QString name = "Güney Kapı Şğİı Çöü";
    QVERIFY(table.setData(table.index(0, table.fieldIndex("ad")), name));
    QVERIFY(PostTerminalRows(dm, prompt));
    // A second row is added at the end with no name; it is stored with an empty ad and the same
    // defaults.
    QVERIFY(tblterminallerNewRecord(dm, table.rowCount(), prompt));
    QVERIFY(PostTerminalRows(dm, prompt));
    QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));

    // Stored as latin5 bytes (not double-encoded), with the defaults in every column.
    QCOMPARE(db.client("select kod, hex(ad), Baudrate_Remote_Port, Device_Num, CommPassword, "
                       "aktarimtipi, cihaztipi, modultipi, secim from terminaller order by kod;"),
             QByteArray("01\t47FC6E6579204B6170FD20DEF0DDFD20C7F6FC\t4370\t1\t0\tgenel\tBrennsoft"
                        "\tgc-2\t1\n"
                        "02\t\t4370\t1\t0\tgenel\tBrennsoft\tgc-2\t1\n"));
    // And read back intact.
    QVERIFY(OpenTerminalTable(dm, prompt));
    QCOMPARE(table.record(0).value("ad").toString(), name);

    // The code is changed behind the model's back, so the next new row must read the highest code
    // from the database: 09 gives 10.
    db.client("update terminaller set kod='09' where kod='02';");
    QVERIFY(tblterminallerNewRecord(dm, table.rowCount(), prompt));
    QCOMPARE(table.record(table.rowCount() - 1).value("kod").toString(), "10");
}

// Toggling a terminal's choice writes it to the database at once, with no separate post, and the
// chosen list read afterwards follows it.
void TestPdksDatabase::choosingPostsAtOnce() {
    const PdksTestDb db = server_.freshDatabase("pdks_choose");
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    QVERIFY(LoadChosenTerminals(dm, prompt));
    // The fresh database has kod 01 and 02 chosen and 03 not, as the table read after the toggles
    // shows.
    QCOMPARE(dm.qrycihaz.rowCount(), 2);
    QVERIFY(OpenTerminalTable(dm, prompt));
    QCOMPARE(terminalValuesFromRecord(dm.tblterminaller.record(2)).ad, "Çelik Hasır Deposu");
    QVERIFY(ToggleTerminalChoice(dm, 2, prompt));
    QVERIFY(ToggleTerminalChoice(dm, 0, prompt));
    QCOMPARE(db.client("select kod, secim from terminaller order by kod;"),
             QByteArray("01\t0\n02\t1\n03\t1\n"));
    QVERIFY(LoadChosenTerminals(dm, prompt));
    QCOMPARE(dm.qrycihaz.rowCount(), 2);
    // After the toggles 02 and 03 are chosen, and 02 is the terminal named Yemekhane Önü.
    QCOMPARE(dm.qrycihaz.record(0).value("ad").toString(), "Yemekhane Önü");
}

// Deleting asks first, naming the terminal; a no keeps the row and returns false, a yes removes
// it, and an empty table gives false with nothing asked.
void TestPdksDatabase::deletingAsks() {
    const PdksTestDb db = server_.freshDatabase("pdks_delete");
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    connect(dm, db, prompt);
    QVERIFY(OpenTerminalTable(dm, prompt));

    prompt.answerConfirm(false);
    // Row 1 is kod 02; the answer is no, so the count stays at 3.
    QVERIFY(!DeleteTerminalRow(dm, 1, prompt));
    QCOMPARE(prompt.texts(Kind::Confirm),
             QStringList{"\"Yemekhane Önü\" adlı Terminal Kaydını Silmek İstiyor musunuz...?"});
    QCOMPARE(db.client("select count(*) from terminaller;"), QByteArray("3\n"));

    prompt.answerConfirm(true);
    QVERIFY(DeleteTerminalRow(dm, 1, prompt));
    QCOMPARE(db.client("select kod from terminaller order by kod;"), QByteArray("01\n03\n"));

    db.client("delete from terminaller;");
    QVERIFY(OpenTerminalTable(dm, prompt));
    prompt.clear();
    // With no rows, row 0 does not exist: false is returned and nothing is shown.
    QVERIFY(!DeleteTerminalRow(dm, 0, prompt));
    QVERIFY(prompt.entries().isEmpty());
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestPdksDatabase)
#include "test_pdks_database.moc"
