// "Cihaza Yükle" and "Cihazdan Sil" runs over the PDKS database and both emulated terminal
// families.

#include "credential_check.h"
#include "credential_run.h"
#include "emulator_process.h"
#include "pdks_test_db.h"
#include "scripted_prompt.h"
#include "tfrmdmmysql.h"
#include "tfrmgiris.h"

#include <QDir>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tells run() whether to call uploadCredentials or removeCredentials; data rows carry it as an int
// and cast it back with Op(op).
enum class Op { Upload, Remove };

// Person rows as "kartno|ad|soyad|kartid|webadres".
using Persons = QStringList;
// Terminal letters: N SelvanoNorvi, S SelvanoR, B Brennsoft, D and E unreachable SelvanoNorvi
// and SelvanoR.
using Terminals = QStringList;

// Turns a value into a quoted SQL string literal and doubles any embedded single quote, so O'Neil
// becomes 'O''Neil'. prepare() passes every inserted value through it.
QString sqlText(const QString& v) {
    return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Builds one control-family credential record, keyed by enroll number and backup slot.
QJsonObject credential(int enroll, int backup, int value) {
    return {{"enroll_number", enroll}, {"backup_number", backup}, {"value", value}};
}

// Person 12 is known to both terminals with card 555 and password 210 (value 0x213 there).
QJsonObject norviState() {
    QJsonObject s = EmulatorProcess::defaultState();
    s["users"] = QJsonArray{QJsonObject{{"enroll_number", "12"}, {"name", "Ali"}}};
    // Backup slot 11 holds the card and slot 15 the password. norviCredentials prints 0x213 in
    // decimal as "12/15=531", which is the form later tests expect.
    s["credentials"] = QJsonArray{credential(12, 11, 555), credential(12, 15, 0x213)};
    return s;
}

QJsonObject sdkState() {
    // On the SDK family, card and password are text fields on the user record itself, not a
    // separate credential list.
    QJsonObject s = EmulatorProcess::defaultState();
    s["users"] = QJsonArray{QJsonObject{
        {"enroll_number", "12"}, {"name", "Ali"}, {"card", "555"}, {"password", "210"}}};
    return s;
}

// Flattens the control emulator's credentials into "enroll/backup=value" strings with decimal
// numbers, so comparing sets ignores their order. For example, credential(12, 15, 0x213) becomes
// "12/15=531".
QSet<QString> norviCredentials(const QJsonObject& state) {
    QSet<QString> out;
    for (const QJsonValue v : state["credentials"].toArray())
        out.insert(QStringLiteral("%1/%2=%3")
                       .arg(v["enroll_number"].toInt())
                       .arg(v["backup_number"].toInt())
                       .arg(v["value"].toInt()));
    return out;
}

// enroll number -> "card/password"
QMap<QString, QString> sdkCredentials(const QJsonObject& state) {
    // A missing card or password reads as an empty string, so "2147483647/" means a card with no
    // password. A later user with the same enroll number overwrites an earlier one.
    QMap<QString, QString> out;
    for (const QJsonValue v : state["users"].toArray())
        out[v["enroll_number"].toString()] =
            v["card"].toString() + QLatin1Char('/') + v["password"].toString();
    return out;
}

// The connection time in a label varies; the rest of the line is compared exactly.
QStringList withoutStamps(QStringList lines) {
    // The lookahead keeps the " yazma moduna geçemedi." ending out of the match, so only the
    // connection time after " Terminale bağlandı." is replaced. Lines without that ending pass
    // through unchanged.
    static const QRegularExpression stamp(
        QStringLiteral(" Terminale bağlandı\\..+(?= yazma moduna geçemedi\\.$)"));
    for (QString& line : lines)
        line.replace(stamp, QStringLiteral(" Terminale bağlandı.<stamp>"));
    return lines;
}

} // namespace

// Each test rebuilds the PDKS tables through prepare(), runs an operation either in process,
// through the cardpush binary or through the window, then checks the memo lines, the prompts and
// the emulators' stored state.
class TestCredentialRun : public QObject {
    Q_OBJECT

    PdksTestDb db_;
    // Holds the Settings.ini that the in-process connection, the cardpush binary and the window
    // all read.
    QTemporaryDir folder_;
    std::unique_ptr<TfrmDMMYSQL> dm_;
    // Both emulators are replaced before every test in init(), so stored credentials never carry
    // over between tests.
    std::unique_ptr<EmulatorProcess> norvi_;
    std::unique_ptr<EmulatorProcess> sdk_;
    // A port that was listened on only during initTestCase. The probe server is destroyed there,
    // so terminals D, E and B point at a port with no listener.
    quint16 deadPort_ = 0;

    // Records every message and confirm prompt. Answers to confirms are scripted by the test.
    ScriptedPrompt prompt_{QStringLiteral("cardpush")};
    LineCollector memo_;
    TNorviControl control_;
    std::unique_ptr<TDeviceConnection> sdkConnection_;
    // Default member initialization follows declaration order, so control_, sdkConnection_ and
    // enrollData_ must stay declared above devices_, which binds to all three.
    std::vector<qint32> enrollData_ = std::vector<qint32>(355, 0);
    CredentialDevices devices_{control_, sdkConnection_, enrollData_};

    // Empties terminaller and personel. It then inserts one chosen terminal (secim=1) per letter,
    // with kod 1, 2, … in the given order, plus the unchosen terminal 99, and finally the persons
    // as 'Aktif'. All statements go to the database in a single client call.
    void prepare(const Terminals& terminals, const Persons& persons) {
        QStringList sql{QStringLiteral("delete from terminaller; delete from personel;")};
        int code = 0;
        for (const QString& letter : terminals) {
            // Maps each letter to the terminal's name (ad) and its cihaztipi. D and E are named
            // "Kapalı", which is why the unreachable rows expect log lines that begin with "
            // Kapalı".
            static const QMap<QString, QPair<QString, QString>> kinds{
                {"N", {"Norvi", "SelvanoNorvi"}},
                {"S", {"Selvano", "SelvanoR"}},
                {"B", {"Brenn", "Brennsoft"}},
                {"D", {"Kapalı", "SelvanoNorvi"}},
                {"E", {"Kapalı", "SelvanoR"}}};
            // Only N and S reach an emulator. Every other letter, Brennsoft included, gets the
            // dead port.
            const quint16 port = letter == "N"   ? norvi_->port()
                                 : letter == "S" ? sdk_->port()
                                                 : deadPort_;
            // Blanks around the values, as typed into the terminal editor.
            sql << QStringLiteral("insert into terminaller (kod, ad, Source, Baudrate_Remote_Port, "
                                  "Device_Num, CommPassword, cihaztipi, secim) values "
                                  "(%1, %2, ' 127.0.0.1 ', '%3 ', ' 1', '0', %4, 1);")
                       .arg(sqlText(QString::number(++code)), sqlText(kinds[letter].first))
                       .arg(port)
                       .arg(sqlText(kinds[letter].second));
        }
        // Terminal 99 stays unchosen here. windowButtons flips it to chosen to add a second
        // terminal between runs.
        sql << QStringLiteral("insert into terminaller (kod, ad, Source, cihaztipi, secim) values "
                              "('99', 'Secilmemis', '127.0.0.1', 'SelvanoNorvi', 0);");
        // Each person row is split on '|' into exactly the five fields kartno, ad, soyad, kartid
        // and webadres, in that order.
        for (const QString& person : persons) {
            const QStringList f = person.split(QLatin1Char('|'));
            sql << QStringLiteral("insert into personel (kartno, ad, soyad, kartid, webadres, "
                                  "durum) values (%1, %2, %3, %4, %5, 'Aktif');")
                       .arg(sqlText(f[0]), sqlText(f[1]), sqlText(f[2]), sqlText(f[3]),
                            sqlText(f[4]));
        }
        db_.client(sql.join(QLatin1Char('\n')));
    }

    // exitCode stays -1 only if it is never filled from a finished process.
    struct CommandResult {
        int exitCode = -1;
        QStringList lines;
        QString errors;
    };
    // cardpush with the test's Settings.ini folder.
    CommandResult cardpush(QStringList arguments) {
        // Runs the built cardpush binary from SELVANO_BIN_DIR. Stdout is split into lines with
        // empty parts dropped, so a trailing newline adds no empty entry. After 60 seconds qFatal
        // aborts the whole test program, not just the current test.
        QProcess p;
        arguments << "--folder" << folder_.path();
        p.start(qEnvironmentVariable("SELVANO_BIN_DIR") + "/cardpush", arguments);
        if (!p.waitForFinished(60000))
            qFatal("cardpush did not finish");
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        return {p.exitCode(), out.split('\n', Qt::SkipEmptyParts),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Loads every personnel status and the chosen terminals into dm_'s queries and builds the
    // request from them. For SelectedPerson, currentRow picks the person, row 0 by default. The
    // memo is seeded with a line that no expected log contains, so each check also proves that the
    // operation clears the memo first.
    RunOutcome run(Op op, CredentialKind kind, PersonScope scope, int currentRow = 0) {
        PersonnelFilter all;
        all.status = PersonnelStatus::All;
        if (!LoadPersonnel(*dm_, all, prompt_) || !LoadChosenTerminals(*dm_, prompt_))
            qFatal("the PDKS queries failed");
        CredentialRequest request;
        request.terminals = chosenTerminals(dm_->qrycihaz);
        request.persons = credentialPersons(dm_->qryper, scope, currentRow);
        request.scope = scope;
        request.kind = kind;
        NullProgress progress;
        memo_.addLine(QStringLiteral("an earlier run's line"));
        return op == Op::Upload ? uploadCredentials(request, devices_, prompt_, memo_, progress)
                                : removeCredentials(request, devices_, prompt_, memo_, progress);
    }

private Q_SLOTS:
    // Runs once for the class. It creates a fresh database, writes Settings.ini into folder_
    // before ConnectDatabase reads it, and sets a 3-second device timeout so runs against the dead
    // port finish quickly.
    void initTestCase() {
        QString error;
        const PdksTestDb server = PdksTestDb::fromFixture(&error);
        QVERIFY2(server.isValid(), qPrintable(error));
        db_ = server.freshDatabase(QStringLiteral("pdks_credentials"), false);
        db_.writeSettingsIni(folder_.path());
        dm_ = std::make_unique<TfrmDMMYSQL>();
        QVERIFY(ConnectDatabase(*dm_, QDir(folder_.path()).filePath("Settings.ini"), prompt_));
        QVERIFY(dm_->MyConnection1.isOpen());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        deadPort_ = probe.serverPort();
        devices_.timeoutMs = 3000;
    }

    // Starts both emulators fresh from norviState() and sdkState(). Two tests get extra emulator
    // flags, chosen by the test function's name, so renaming either test silently drops its flags.
    void init() {
        prompt_.clear();
        memo_.clear();
        norvi_ = std::make_unique<EmulatorProcess>();
        EmulatorOptions control;
        control.family = QStringLiteral("control");
        const QString test = QString::fromLatin1(QTest::currentTestFunction());
        // The control emulator refuses the set_enabled:0 request, so the terminal cannot enter
        // write mode.
        if (test == QLatin1String("writeModeRefusedInListedRun"))
            control.arguments = QStringList{"--refuse", "set_enabled:0"};
        QVERIFY2(norvi_->start(norviState(), control), qPrintable(norvi_->errorText()));
        sdk_ = std::make_unique<EmulatorProcess>();
        EmulatorOptions sdk;
        // The SDK emulator drops the link on set_user_data, which is the first person's write.
        if (test == QLatin1String("sdkLinkLostGoesOnWithTheNextTerminal"))
            sdk.arguments = QStringList{"--close-after", "0", "--close-on", "set_user_data"};
        QVERIFY2(sdk_->start(sdkState(), sdk), qPrintable(sdk_->errorText()));
    }

    void cleanup() {
        norvi_.reset();
        sdk_.reset();
    }

    // Each row gives the chosen terminal letters, the persons, the operation, the scope and the
    // exact memo lines expected. The card kind is always used.
    void logLines_data() {
        QTest::addColumn<Terminals>("terminals");
        QTest::addColumn<Persons>("persons");
        QTest::addColumn<int>("op");
        QTest::addColumn<PersonScope>("scope");
        QTest::addColumn<QStringList>("lines");
        const auto upload = int(Op::Upload), remove = int(Op::Remove);
        const auto one = PersonScope::SelectedPerson, all = PersonScope::Listed;
        // ali has card 555 and no password. ip carries the blank that separates the name from the
        // address in the per-person lines.
        const QString ali = QStringLiteral("0012|Ali|Kaya|555|"), ip = " 127.0.0.1";
        const QString noLink = QStringLiteral(" Kapalı (127.0.0.1)  HATA!!!..Terminal Bağlantısı "
                                              "Kurulamadı....");

        QTest::newRow("no chosen terminal")
            << Terminals{} << Persons{ali} << upload << one << QStringList{};
        QTest::newRow("Brennsoft gets nothing")
            << Terminals{"B"} << Persons{ali} << upload << all << QStringList{};
        // With no card, Brennsoft logs the same " kart/sifre boş." line as the other families.
        // With a card it logs nothing.
        QTest::newRow("Brennsoft, empty card") << Terminals{"B"} << Persons{"0012|Ali|Kaya||"}
                                               << upload << one << QStringList{" kart/sifre boş."};
        QTest::newRow("Brennsoft removal")
            << Terminals{"B"} << Persons{ali} << remove << all << QStringList{};
        // With no persons there is no selected person, so each of the two terminals logs one empty
        // line.
        QTest::newRow("empty personnel list")
            << Terminals{"N", "S"} << Persons{} << upload << one
            << QStringList{" kart/sifre boş.", " kart/sifre boş."};
        QTest::newRow("unreachable SelvanoNorvi")
            << Terminals{"D"} << Persons{ali} << upload << one
            << QStringList{noLink, "0012 Ali Kaya" + ip + " error"};
        // For SelectedPerson removal, the control family also logs its failed attempt to enter
        // write mode, and the person line gets error code 20. The listed removal in the next row
        // omits the write-mode line.
        QTest::newRow("unreachable SelvanoNorvi, removal")
            << Terminals{"D"} << Persons{ali} << remove << one
            << QStringList{noLink, " Kapalı (127.0.0.1)  yazma moduna geçemedi.",
                           "--> 0012 Ali Kaya (Error code:20)"};
        QTest::newRow("unreachable SelvanoNorvi, listed removal")
            << Terminals{"D"} << Persons{ali} << remove << all
            << QStringList{noLink, "--> 0012 Ali Kaya (Error code:20)"};
        QTest::newRow("unreachable SelvanoR")
            << Terminals{"E"} << Persons{ali} << upload << all
            << QStringList{noLink, "0012 Ali Kaya" + ip + " set card: Fail"};
        QTest::newRow("unreachable SelvanoR, removal")
            << Terminals{"E"} << Persons{ali} << remove << one
            << QStringList{noLink, "0012 Ali Kaya" + ip + " hata silinemdi!!"};
        // Each terminal logs its persons in list order, N's block first and then S's. Ayşe has no
        // kartid, so both terminals log an empty line for her.
        QTest::newRow("listed upload, both families")
            << Terminals{"N", "S"} << Persons{ali, "0013|Veli|Şahin|666|", "0014|Ayşe|Öztürk||"}
            << upload << all << QStringList{"0012 Ali Kaya" + ip + " ok",
                                            "0013 Veli Şahin" + ip + " ok",
                                            " kart/sifre boş.",
                                            "0012 Ali Kaya" + ip + " ok",
                                            "0013 Veli Şahin" + ip + " ok",
                                            " kart/sifre boş."};
        // Row 0, the current row, is Can, who has no card. Both terminals therefore log an empty
        // line and Ali is never touched, even though he is listed.
        QTest::newRow("selected person is the current row")
            << Terminals{"S", "N"} << Persons{"0011|Can|Er||", ali} << upload << one
            << QStringList{" kart/sifre boş.", " kart/sifre boş."};
        // Removal does not need the card. The control family logs "CİHAZDAN SİLİNDİ" without the
        // address, and the SDK family logs with it.
        QTest::newRow("removal with an empty kartid")
            << Terminals{"N", "S"} << Persons{"0012|Ali|Kaya||"} << remove << one
            << QStringList{"0012 Ali Kaya CİHAZDAN SİLİNDİ", "0012 Ali Kaya" + ip + " silindi"};
        // 0099 is not held by either emulator: the control family reports error code 3, and the
        // SDK family logs "hata silinemdi!!".
        QTest::newRow("listed removal, one not held")
            << Terminals{"N", "S"} << Persons{ali, "0099|Can|Er|1|"} << remove << all
            << QStringList{"0012 Ali Kaya CİHAZDAN SİLİNDİ", "--> 0099 Can Er (Error code:3)",
                           "0012 Ali Kaya" + ip + " silindi",
                           "0099 Can Er" + ip + " hata silinemdi!!"};
    }
    void logLines() {
        QFETCH(Terminals, terminals);
        QFETCH(Persons, persons);
        QFETCH(int, op);
        QFETCH(PersonScope, scope);
        QFETCH(QStringList, lines);
        prepare(terminals, persons);
        QCOMPARE(run(Op(op), CredentialKind::Card, scope), RunOutcome::Finished);
        QCOMPARE(memo_.lines(), lines);
        // No row may raise a prompt. After every run, the control emulator must also have left
        // write mode.
        QCOMPARE(prompt_.entries().size(), 0);
        // Every terminal is back in normal operation.
        QCOMPARE(norvi_->state()["write_mode"].toBool(), false);
    }

    void uploadStoresWithoutLeadingZeros() {
        // Kartno "0012" and "00013" become enroll numbers 12 and 13. 2147483647 is the largest
        // card the control family accepts.
        prepare({"N", "S"}, {"0012|Ali|Kaya|777|", "00013|Veli|Şahin|2147483647|"});
        QCOMPARE(run(Op::Upload, CredentialKind::Card, PersonScope::Listed), RunOutcome::Finished);
        // Only slot 11 changes, 555 becoming 777, because the kind is Card. Ali's password slot
        // keeps 531, and the SDK keeps his password "210".
        QCOMPARE(norviCredentials(norvi_->state()),
                 (QSet<QString>{"12/11=777", "12/15=531", "13/11=2147483647"}));
        QCOMPARE(sdkCredentials(sdk_->state()),
                 (QMap<QString, QString>{{"12", "777/210"}, {"13", "2147483647/"}}));
        // Veli's line comes first although Ali was inserted first, and it shows the kartno with
        // its leading zeros as stored.
        QCOMPARE(memo_.lines().at(0), QStringLiteral("00013 Veli Şahin 127.0.0.1 ok"));
    }

    void sevenDigitPassword() {
        prepare({"N", "S"}, {"0012|Ali|Kaya|555|1234567"});
        QCOMPARE(run(Op::Upload, CredentialKind::Password, PersonScope::SelectedPerson),
                 RunOutcome::Finished);
        QCOMPARE(memo_.lines(),
                 (QStringList{"0012 Ali Kaya 127.0.0.1 ok", "0012 Ali Kaya 127.0.0.1 ok"}));
        // Six digits on the control family, digit d kept as d + 1; the whole text on the SDK's.
        QCOMPARE(norviCredentials(norvi_->state()),
                 (QSet<QString>{"12/11=555", QStringLiteral("12/15=%1").arg(0x765432)}));
        QCOMPARE(sdkCredentials(sdk_->state()), (QMap<QString, QString>{{"12", "555/1234567"}}));
    }

    // A password removal clears only slot 15 on the control family and only the password field on
    // the SDK family. The card stays on both.
    void passwordRemovalKeepsTheCard() {
        prepare({"N", "S"}, {"0012|Ali|Kaya|555|"});
        QCOMPARE(run(Op::Remove, CredentialKind::Password, PersonScope::SelectedPerson),
                 RunOutcome::Finished);
        QCOMPARE(memo_.lines(), (QStringList{"0012 Ali Kaya CİHAZDAN SİLİNDİ",
                                             "0012 Ali Kaya 127.0.0.1 silindi"}));
        QCOMPARE(norviCredentials(norvi_->state()), (QSet<QString>{"12/11=555"}));
        QCOMPARE(sdkCredentials(sdk_->state()), (QMap<QString, QString>{{"12", "555/"}}));
    }

    // Each row has a first person who would pass, so a refusal about the second person shows that
    // every person is checked before any terminal is written.
    void conversionErrorStopsTheRun_data() {
        QTest::addColumn<Persons>("persons");
        QTest::addColumn<int>("op");
        QTest::addColumn<CredentialKind>("kind");
        QTest::addColumn<QString>("problem"); // the one line of the message
        const QString control = " (SelvanoNorvi terminallerine yazılamaz).";
        // 3000000000 exceeds 2147483647 (2^31 - 1), so it fails the control family's range check.
        QTest::newRow("card above 2147483647")
            << Persons{"0012|Ali|Kaya|555|", "0013|Veli|Şahin|3000000000|"} << int(Op::Upload)
            << CredentialKind::Card
            << "0013 Veli Şahin: Kart Id '3000000000' çok büyük, en çok 2147483647 olabilir" +
                   control;
        QTest::newRow("card of blanks")
            << Persons{"0012|Ali|Kaya|555|", "0013|Veli|Şahin|  |"} << int(Op::Upload)
            << CredentialKind::Card << "0013 Veli Şahin: Kart Id boş" + control;
        const QString password = "0013 Veli Şahin: Şifre yalnız rakamlardan oluşan, "
                                 "2147483647'yi geçmeyen bir sayı olmalı" +
                                 control;
        QTest::newRow("password with a letter")
            << Persons{"0012|Ali|Kaya|555|12", "0013|Veli|Şahin|1|12a4"} << int(Op::Upload)
            << CredentialKind::Password << password;
        QTest::newRow("negative password")
            << Persons{"0012|Ali|Kaya|555|12", "0013|Veli|Şahin|1|-1234"} << int(Op::Upload)
            << CredentialKind::Password << password;
        // On removal, the kartno is the terminal's user number, so an empty kartno refuses the
        // run.
        QTest::newRow("empty kartno on removal")
            << Persons{"0012|Ali|Kaya||", "|Veli|Şahin|1|"} << int(Op::Remove)
            << CredentialKind::Card
            << "Veli Şahin: Kart No boş (terminalde kullanıcı numarası olur).";
    }
    // A run that would stop at a person does not start: one error names the person and why,
    // and neither terminal is written to.
    void conversionErrorStopsTheRun() {
        QFETCH(Persons, persons);
        QFETCH(int, op);
        QFETCH(CredentialKind, kind);
        QFETCH(QString, problem);
        prepare({"N", "S"}, persons);
        // The snapshot is taken before the run, so an unchanged SDK user list proves that nothing
        // was written there either.
        const QJsonObject sdkBefore = sdk_->state();
        QCOMPARE(run(Op(op), kind, PersonScope::Listed), RunOutcome::Stopped);
        const CredentialOperation operation =
            Op(op) == Op::Upload ? CredentialOperation::Upload : CredentialOperation::Remove;
        QCOMPARE(prompt_.texts(ScriptedPrompt::Kind::Error),
                 QStringList{refusalMessage({problem}, operation)});
        // The memo ends empty even though run() seeded it with a line.
        QCOMPARE(memo_.lines(), QStringList());
        QCOMPARE(norvi_->state()["write_mode"].toBool(), false);
        QCOMPARE(norviCredentials(norvi_->state()), norviCredentials(norviState()));
        QCOMPARE(sdk_->state()["users"], sdkBefore["users"]);
    }

    void sdkTakesCardsAboveTheControlRange() {
        // The surrounding blanks do not stop the upload: the SDK stores "3000000000", a value the
        // control family would refuse.
        prepare({"S"}, {"0013|Veli|Şahin| 3000000000 |"});
        QCOMPARE(run(Op::Upload, CredentialKind::Card, PersonScope::SelectedPerson),
                 RunOutcome::Finished);
        QCOMPARE(memo_.lines(), QStringList{"0013 Veli Şahin 127.0.0.1 ok"});
        QCOMPARE(sdkCredentials(sdk_->state())["13"], QStringLiteral("3000000000/"));
    }

    // The three rows cover the machine number, the port and the communication password. The
    // machine number is checked even on a Brennsoft terminal.
    void terminalValueNotANumberStops_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("terminalType");
        QTest::newRow("machine number, any type") << "Device_Num"
                                                  << "Brennsoft";
        QTest::newRow("port") << "Baudrate_Remote_Port"
                              << "SelvanoR";
        QTest::newRow("communication password") << "CommPassword"
                                                << "SelvanoNorvi";
    }
    void terminalValueNotANumberStops() {
        QFETCH(QString, column);
        QFETCH(QString, terminalType);
        prepare({"N"}, {"0012|Ali|Kaya|555|"});
        // Overwrites one column of the chosen terminal with the non-number 'x1' and changes its
        // type for the row.
        db_.client(QStringLiteral("update terminaller set %1='x1', cihaztipi='%2' where secim=1")
                       .arg(column, terminalType));
        QCOMPARE(run(Op::Upload, CredentialKind::Card, PersonScope::SelectedPerson),
                 RunOutcome::Stopped);
        // The message quotes the bad value for the machine number and the port, but not for the
        // communication password.
        const QString title = column == "Device_Num"             ? "Cihaz No 'x1'"
                              : column == "Baudrate_Remote_Port" ? "Port 'x1'"
                                                                 : "Şifre";
        QCOMPARE(prompt_.texts(ScriptedPrompt::Kind::Error),
                 QStringList{refusalMessage(
                     {"Terminal Norvi (127.0.0.1): " + title + " bir tam sayı değil."},
                     CredentialOperation::Upload)});
        QCOMPARE(memo_.lines(), QStringList{});
    }

    // A SelvanoR terminal whose link breaks at a person: one Turkish line names the terminal and
    // the person, and the run goes on with the next terminal.
    void sdkLinkLostGoesOnWithTheNextTerminal() {
        prepare({"S", "N"}, {"0012|Ali|Kaya|777|", "0013|Veli|Ak|888|"});
        QCOMPARE(run(Op::Upload, CredentialKind::Card, PersonScope::Listed), RunOutcome::Finished);
        QVERIFY(prompt_.texts(ScriptedPrompt::Kind::Error).isEmpty());
        QCOMPARE(withoutStamps(memo_.lines()),
                 (QStringList{" Selvano (127.0.0.1) HATA!!!..Terminal bağlantısı koptu veya "
                              "kurulamadı. Kişi: 0012 Ali Kaya",
                              "0012 Ali Kaya 127.0.0.1 ok", "0013 Veli Ak 127.0.0.1 ok"}));
        QVERIFY(norviCredentials(norvi_->state()).contains(QStringLiteral("12/11=777")));
        QVERIFY(norviCredentials(norvi_->state()).contains(QStringLiteral("13/11=888")));
    }

    void writeModeRefusedInListedRun() {
        prepare({"N"}, {"0012|Ali|Kaya|555|"});
        // Refusing write mode still lets the run finish. The log shows the connect line with its
        // time and the write-mode failure, then the person marked "error".
        QCOMPARE(run(Op::Upload, CredentialKind::Card, PersonScope::Listed), RunOutcome::Finished);
        QCOMPARE(
            withoutStamps(memo_.lines()),
            (QStringList{" Norvi (127.0.0.1)  Terminale bağlandı.<stamp> yazma moduna geçemedi.",
                         "0012 Ali Kaya 127.0.0.1 error"}));
    }

    // stored is the space-separated set of control credentials expected afterwards. Without
    // --status only active people are listed, and without --kind cards are written.
    void commandUsesTheFilters_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("stored");
        QTest::newRow("active people, cards")
            << QStringList{"upload"}
            << QStringList{"0012 Ali Kaya 127.0.0.1 ok", "0014 Ayşe Öztürk 127.0.0.1 ok"}
            << "12/11=777 12/15=531 14/11=888";
        QTest::newRow("terminals at once")
            << QStringList{"upload", "--parallel", "4"}
            << QStringList{"0012 Ali Kaya 127.0.0.1 ok", "0014 Ayşe Öztürk 127.0.0.1 ok"}
            << "12/11=777 12/15=531 14/11=888";
        // Veli's password 321 gets one added per digit, giving 432, stored from the lowest hex
        // digit upward as 0x234. Ali's entries are left as they were.
        QTest::newRow("one person, any status")
            << QStringList{"upload", "--person", "0013", "--status", "tumu", "--kind", "sifre"}
            << QStringList{"0013 Veli Şahin 127.0.0.1 ok"}
            << QStringLiteral("12/11=555 12/15=531 13/15=%1").arg(0x234);
        // Removing Ali's password leaves only his card in slot 11.
        QTest::newRow("search by name, removal")
            << QStringList{"remove", "--search-in", "ad", "--search", "Ali", "--kind", "sifre"}
            << QStringList{"0012 Ali Kaya CİHAZDAN SİLİNDİ"} << "12/11=555";
        QTest::newRow("passive people by group")
            << QStringList{"upload", "--status", "pasif", "--grup", "2"}
            << QStringList{"0013 Veli Şahin 127.0.0.1 ok"} << "12/11=555 12/15=531 13/11=666";
    }
    void commandUsesTheFilters() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        QFETCH(QString, stored);
        prepare({"N"}, {"0012|Ali|Kaya|777|", "0013|Veli|Şahin|666|321", "0014|Ayşe|Öztürk|888|"});
        // Makes Veli the only passive person and the only member of group 2, so each filter row
        // picks out a known subset.
        db_.client("update personel set durum='Pasif', grupid=2 where kartno='0013';");
        const CommandResult r = cardpush(arguments);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, lines);
        const QStringList expected = stored.split(' ');
        QCOMPARE(norviCredentials(norvi_->state()),
                 QSet<QString>(expected.begin(), expected.end()));
    }

    // A card that is out of range refuses the whole command. Exit code 2 comes with no stdout
    // lines, the reason on stderr, and a control emulator that is unchanged and out of write mode.
    void commandStopsOnError() {
        prepare({"N", "S"}, {"0012|Ali|Kaya|777|", "0013|Veli|Şahin|3000000000|"});
        const CommandResult r = cardpush({"upload", "--status", "tumu"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.lines, QStringList{});
        QVERIFY2(r.errors.contains("Cihaza Yükle başlamadı") &&
                     r.errors.contains("0013 Veli Şahin: Kart Id '3000000000' çok büyük"),
                 qPrintable(r.errors));
        QCOMPARE(norviCredentials(norvi_->state()), norviCredentials(norviState()));
        QCOMPARE(norvi_->state()["write_mode"].toBool(), false);
    }

    void commandRefusesBadArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // Each row names the text that stderr must contain for that argument.
        QTest::newRow("kind") << QStringList{"upload", "--kind", "kartlar"} << "--kind";
        QTest::newRow("status") << QStringList{"remove", "--status", "hepsi"} << "--status";
        QTest::newRow("search column")
            << QStringList{"upload", "--search-in", "soyad"} << "--search-in";
        QTest::newRow("id not a number")
            << QStringList{"upload", "--firma", "1 or 1=1"} << "--firma";
        QTest::newRow("unknown option") << QStringList{"upload", "--all"} << "all";
        QTest::newRow("no terminal at once")
            << QStringList{"remove", "--parallel", "0"} << "--parallel";
        // 0013 is passive and the default status lists only active people, so asking for him alone
        // is refused.
        QTest::newRow("person not listed") << QStringList{"upload", "--person", "0013"}
                                           << "'0013' kart numaralı personel listede yok";
    }
    // Every refused command must exit with code 2 and write nothing to the control emulator.
    void commandRefusesBadArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        prepare({"N"}, {"0012|Ali|Kaya|777|", "0013|Veli|Şahin|666|"});
        db_.client("update personel set durum='Pasif' where kartno='0013';");
        const CommandResult r = cardpush(arguments);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.lines, QStringList{});
        QVERIFY2(r.errors.contains(error), qPrintable(r.errors));
        QCOMPARE(norviCredentials(norvi_->state()), norviCredentials(norviState()));
    }

    // The window's buttons run the same operations: the listed run walks the grid to its last
    // row, the upload loads the chosen terminals again first and the removal does not.
    void windowButtons() {
        prepare({"N"}, {"0012|Ali|Kaya|777|", "0013|Veli|Şahin|666|"});
        cardpush::Tfrmgiris w(*dm_, folder_.path() + "/", &prompt_);
        w.show();
        w.RadioButton2->setChecked(true);
        // Terminal 99 becomes chosen and points at the SDK emulator only after the window exists,
        // so the four upload lines show that the upload reloads the chosen terminals.
        db_.client("update terminaller set secim=1 where kod='99';"
                   "update terminaller set Source='127.0.0.1', Baudrate_Remote_Port='" +
                   QString::number(sdk_->port()) +
                   "', Device_Num='1', CommPassword='0', "
                   "cihaztipi='SelvanoR' where kod='99';");
        w.BitBtn1->click();
        // Both buttons stay disabled while a run is going on. The test waits up to 20 seconds for
        // them to come back.
        QVERIFY(!w.BitBtn1->isEnabled());
        QVERIFY(!w.BitBtn2->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.BitBtn1->isEnabled() && w.BitBtn2->isEnabled(), 20000);
        QTRY_COMPARE(w.Memo5->toPlainText().split('\n'),
                     (QStringList{"0012 Ali Kaya 127.0.0.1 ok", "0013 Veli Şahin 127.0.0.1 ok",
                                  "0012 Ali Kaya 127.0.0.1 ok", "0013 Veli Şahin 127.0.0.1 ok"}));
        // The listed upload leaves the grid on its last row, row 1.
        QCOMPARE(w.DBGrid2->currentIndex().row(), 1);
        QCOMPARE(sdkCredentials(sdk_->state())["13"], QStringLiteral("666/"));

        // Removal of the selected person's password over the terminals as last loaded.
        db_.client("update terminaller set secim=0 where kod='99';");
        w.RadioButton1->setChecked(true);
        w.RadioButton10->setChecked(true);
        w.DBGrid2->selectRow(0);
        // The removal asks for confirmation first, and the scripted prompt answers yes.
        prompt_.answerConfirm(true);
        w.BitBtn2->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.BitBtn1->isEnabled() && w.BitBtn2->isEnabled(), 20000);
        // The memo holds only the removal's lines, so the window clears it between runs.
        QTRY_COMPARE(
            w.Memo5->toPlainText().split('\n'),
            (QStringList{"0012 Ali Kaya CİHAZDAN SİLİNDİ", "0012 Ali Kaya 127.0.0.1 silindi"}));
        QCOMPARE(prompt_.texts(),
                 QStringList{"2 terminalden 1 personelin (0012 Ali Kaya) şifresi silinecek. "
                             "Silinsin mi?"});
    }
};

// Generates main(), which creates the application object and runs every private slot of the class
// as a test.
QTEST_MAIN(TestCredentialRun)
#include "test_credential_run.moc"
