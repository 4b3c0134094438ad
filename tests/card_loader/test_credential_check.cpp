// What stops a credential run before its first write: people who are one terminal user,
// numbers a terminal cannot take, terminal rows whose values are not numbers.

#include "credential_check.h"
#include "scripted_prompt.h"

#include <QtTest>

namespace {

// "kartno|isim|kartid|webadres"
QVector<CredentialPerson> persons(const QStringList& rows) {
    // Each row is split on '|' and its fields are taken in the order the row comment gives;
    // QStringList::value yields an empty string for a missing field, so "12|B||" has an empty
    // third field and "a1|A|1|" an empty fourth.
    QVector<CredentialPerson> out;
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        out.append({f.value(0), f.value(1), f.value(2), f.value(3)});
    }
    return out;
}

// "<cihaztipi> [column=value ...]": terminal Tn at 10.0.0.n, its values numbers unless given.
QVector<TerminalValues> terminals(const QStringList& rows) {
    // Each row after the first word sets only the columns it names, so a row like "SelvanoR" is a
    // terminal with no bad values.
    QVector<TerminalValues> out;
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char(' '));
        TerminalValues t;
        t.ad = QStringLiteral("T%1").arg(out.size() + 1);
        t.source = QStringLiteral("10.0.0.%1").arg(out.size() + 1);
        t.cihaztipi = f.first();
        // These defaults are all digit strings, so a terminal can only be made invalid by a column
        // given in its row.
        t.port = QStringLiteral("4370");
        t.deviceNum = QStringLiteral("1");
        t.commPassword = QStringLiteral("0");
        for (const QString& value : f.mid(1)) {
            // The column is the text before the first '=' and the value is everything after it, so
            // a value may itself contain '='.
            const QString column = value.section(QLatin1Char('='), 0, 0);
            const QString text = value.section(QLatin1Char('='), 1);
            (column == QLatin1String("port")         ? t.port
             : column == QLatin1String("Device_Num") ? t.deviceNum
                                                     : t.commPassword) = text;
        }
        out.append(t);
    }
    return out;
}

// These suffixes end every expected message: kUserNumber follows Kart No problems, and kNorvi
// follows problems with values written only to SelvanoNorvi terminals.
const QString kUserNumber = QStringLiteral(" (terminalde kullanıcı numarası olur).");
const QString kNorvi = QStringLiteral(" (SelvanoNorvi terminallerine yazılamaz).");

} // namespace

class TestCredentialCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives chosen terminal rows, people rows, upload or removal, Listed or
    // SelectedPerson scope, password or card kind, and the exact problem list expected, in order.
    void problems_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QStringList>("problems");

        // %1 is the number the clashing Kart Nos share once blanks and leading zeros are dropped:
        // "00012" and " 12 " both give 12, and the message shows the second as "12".
        const QString same = QStringLiteral(": terminalde aynı kullanıcı (%1); Kart No'lardan biri "
                                            "PDKS'de değiştirilmeli.");
        QTest::newRow("leading zeros and blanks: one user")
            << QStringList{"SelvanoR"} << QStringList{"00012|İsmail Şahin|1|", " 12 |Oğuz|2|"}
            << true << true << false << QStringList{"00012 İsmail Şahin ve 12 Oğuz" + same.arg(12)};
        // Groups come in the order of their first member, so the 1 group precedes the 7 group;
        // members are joined by commas, with "ve" before the last.
        QTest::newRow("three people one user, two another")
            << QStringList{"SelvanoNorvi"}
            << QStringList{"1|A|1|", "7|D|4|", "01|B|2|", "001|C|3|", "07|E|5|"} << true << true
            << false
            << QStringList{"1 A, 01 B ve 001 C" + same.arg(1), "7 D ve 07 E" + same.arg(7)};
        // On upload, B's empty card means B is not written, so no clash; the same data under
        // removal in the next row does clash.
        QTest::newRow("an empty card is not written: no clash")
            << QStringList{"SelvanoR"} << QStringList{"00012|A|5|", "12|B||"} << true << true
            << false << QStringList{};
        QTest::newRow("removal weighs everyone")
            << QStringList{"SelvanoR"} << QStringList{"00012|A|5|", "12|B||"} << false << true
            << false << QStringList{"00012 A ve 12 B" + same.arg(12)};
        // 2147483648 is one above the largest 32-bit signed int and is reported only because
        // SelvanoNorvi is chosen; the next row shows SelvanoR alone accepts it.
        QTest::newRow("card above 2147483647 for SelvanoNorvi")
            << QStringList{"SelvanoR", "SelvanoNorvi"}
            << QStringList{"1|A|555|", "2|B|2147483648|", "3|C|7|"} << true << true << false
            << QStringList{"2 B: Kart Id '2147483648' çok büyük, en çok 2147483647 olabilir" +
                           kNorvi};
        QTest::newRow("the same card for SelvanoR only")
            << QStringList{"SelvanoR"} << QStringList{"2|B|2147483648|"} << true << true << false
            << QStringList{};
        // "12a4" fails on a letter and "-1234" on its sign, while "1234567" passes; the messages
        // never repeat the password.
        QTest::newRow("password not digits, not shown")
            << QStringList{"SelvanoNorvi"}
            << QStringList{"1|A|5|12a4", "2|B|6|-1234", "3|C|7|1234567"} << true << true << true
            << QStringList{"1 A: Şifre yalnız rakamlardan oluşan, 2147483647'yi geçmeyen bir sayı "
                           "olmalı" +
                               kNorvi,
                           "2 B: Şifre yalnız rakamlardan oluşan, 2147483647'yi geçmeyen bir sayı "
                           "olmalı" +
                               kNorvi};
        // The empty Kart No message starts with the name alone, since there is no number to show.
        QTest::newRow("Kart No not a number, too large, empty")
            << QStringList{"SelvanoR"} << QStringList{"a1|A|1|", "99999999999|B|2|", "|C|3|"}
            << true << true << false
            << QStringList{"a1 A: Kart No 'a1' bir tam sayı değil" + kUserNumber,
                           "99999999999 B: Kart No '99999999999' çok büyük, en çok 2147483647 "
                           "olabilir" +
                               kUserNumber,
                           "C: Kart No boş" + kUserNumber};
        // Only the terminal's bad Device_Num is reported; the Kart No "a1" is not, for this
        // terminal type.
        QTest::newRow("Brennsoft only: its machine number, not the people")
            << QStringList{"Brennsoft Device_Num=x1"} << QStringList{"a1|A|1|"} << true << true
            << false << QStringList{"Terminal T1 (10.0.0.1): Cihaz No 'x1' bir tam sayı değil."};
        // Both bad values of T2 are reported, port before password, and "gizli" is not echoed.
        QTest::newRow("SelvanoNorvi row, its password not shown")
            << QStringList{"SelvanoR", "SelvanoNorvi port=43a0 CommPassword=gizli"}
            << QStringList{"1|A|1|"} << false << true << false
            << QStringList{"Terminal T2 (10.0.0.2): Port '43a0' bir tam sayı değil.",
                           "Terminal T2 (10.0.0.2): Şifre bir tam sayı değil."};
        // With SelectedPerson scope and no people, removal reports the missing selection, while
        // upload in the next row reports nothing.
        QTest::newRow("removal of the selected person from an empty list")
            << QStringList{"SelvanoNorvi"} << QStringList{} << false << false << false
            << QStringList{"Personel listesinde seçili kişi yok."};
        QTest::newRow("upload of the selected person from an empty list")
            << QStringList{"SelvanoNorvi"} << QStringList{} << true << false << false
            << QStringList{};
        // With no terminal chosen, the duplicate Kart No "a1" raises no problem.
        QTest::newRow("no chosen terminal") << QStringList{} << QStringList{"a1|A|1|", "a1|B|2|"}
                                            << true << true << false << QStringList{};
    }
    void problems() {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, people);
        QFETCH(bool, upload);
        QFETCH(bool, listed);
        QFETCH(bool, password);
        QFETCH(QStringList, problems);
        CredentialRequest request;
        request.terminals = terminals(chosen);
        request.persons = persons(people);
        request.scope = listed ? PersonScope::Listed : PersonScope::SelectedPerson;
        request.kind = password ? CredentialKind::Password : CredentialKind::Card;
        const CredentialOperation operation =
            upload ? CredentialOperation::Upload : CredentialOperation::Remove;
        // The list must match in order as well as in content.
        QCOMPARE(credentialRunProblems(request, operation), problems);
    }

    // One error names every problem; Memo5 is emptied; the run is not to start.
    void refusalIsOneMessage() {
        CredentialRequest request;
        // One bad terminal and one clashing pair are checked together, and the expected message
        // lists the terminal problem before the person problem, each under one header naming the
        // operation.
        request.terminals = terminals({"SelvanoNorvi Device_Num=x"});
        request.persons = persons({"5|A|1|", "05|B|2|"});
        request.scope = PersonScope::Listed;
        ScriptedPrompt prompt;
        LineCollector memo;
        memo.addLine(QStringLiteral("an earlier run's line"));
        // A true result means the run was refused.
        QVERIFY(refuseCredentialRun(request, CredentialOperation::Remove, prompt, memo));
        QCOMPARE(memo.lines(), QStringList());
        QCOMPARE(
            prompt.texts(ScriptedPrompt::Kind::Error),
            QStringList{"Cihazdan Sil başlamadı: hiçbir terminalden bir şey silinmedi. "
                        "Aşağıdakileri (personeli PDKS'de, terminalleri Terminal Tanımlama'da) "
                        "düzeltip yeniden deneyin:\n"
                        "- Terminal T1 (10.0.0.1): Cihaz No 'x' bir tam sayı değil.\n"
                        "- 5 A ve 05 B: terminalde aynı kullanıcı (5); Kart No'lardan biri "
                        "PDKS'de değiştirilmeli."});

        request.terminals = terminals({"SelvanoNorvi"});
        request.persons = persons({"5|A|1|", "6|B|2|"});
        // The prompt is cleared so entries from the refused run cannot count against the accepted
        // one.
        prompt.clear();
        // With valid data the run is not refused, and no prompt of any kind is shown.
        QVERIFY(!refuseCredentialRun(request, CredentialOperation::Upload, prompt, memo));
        QVERIFY(prompt.entries().isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestCredentialCheck)
#include "test_credential_check.moc"
