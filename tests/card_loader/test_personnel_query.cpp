// The personnel statement as text: base, conditions in their order, order clause.

#include "personnel_query.h"

#include <QtTest>

// Builds the personnel statement from a PersonnelFilter with no database: each row gives the text
// expected between the fixed base statement and " order by pe.kartno".
class TestPersonnelQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conditions_data();
    void conditions();
    void baseStatementIsVerbatim();
};

void TestPersonnelQuery::conditions_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // Flat pairs: each look-up index is followed by the id to filter on, so {5, 2} sets slot 5 to
    // 2.
    QTest::addColumn<QList<int>>("lookups"); // index, id pairs
    QTest::addColumn<QString>("conditions");

    const int all = int(PersonnelStatus::All), active = int(PersonnelStatus::Active),
              passive = int(PersonnelStatus::Passive);
    const int kartno = int(SearchColumn::Kartno), ad = int(SearchColumn::Ad),
              kartid = int(SearchColumn::Kartid);
    QTest::newRow("nothing chosen") << all << ad << "" << QList<int>{} << "";
    // Blanks and tabs alone are trimmed to nothing and add no search condition.
    QTest::newRow("blanks only are no search") << all << ad << "   \t " << QList<int>{} << "";
    QTest::newRow("active") << active << ad << "" << QList<int>{} << " and pe.durum='Aktif' ";
    QTest::newRow("passive") << passive << ad << "" << QList<int>{} << " and pe.durum='Pasif' ";
    // The status condition comes first, then the search, each with the spacing the statement is
    // built with.
    QTest::newRow("kartno after status") << active << kartno << "12" << QList<int>{}
                                         << " and pe.durum='Aktif'  and pe.kartno Like'%12%'  ";
    QTest::newRow("name trimmed") << all << ad << "  Ayşe " << QList<int>{}
                                  << " and pe.ad Like'%Ayşe%'  ";
    QTest::newRow("kartid") << all << kartid << "0045" << QList<int>{}
                            << " and pe.kartid Like'%0045%'  ";
    // The quote is doubled, so the rest of the text stays inside the pattern.
    QTest::newRow("quote cannot end the pattern")
        << all << ad << "x' or 1=1; drop table personel; --" << QList<int>{}
        << " and pe.ad Like'%x'' or 1=1; drop table personel; --%'  ";
    // One backslash in the text becomes four in the statement and the quote becomes two: "a\'"
    // gives a\\\\'' inside the pattern.
    QTest::newRow("backslash is a literal backslash")
        << all << ad << "a\\'" << QList<int>{} << " and pe.ad Like'%a\\\\\\\\''%'  ";
    // % and _ typed by the user are left as they are and still act as wildcards.
    QTest::newRow("wildcards stay")
        << all << ad << "a%b_c" << QList<int>{} << " and pe.ad Like'%a%b_c%'  ";
    QTest::newRow("Turkish letters are searched")
        << all << ad << "ĞİŞğış Çç Öö Üü" << QList<int>{} << " and pe.ad Like'%ĞİŞğış Çç Öö Üü%'  ";
    // Letters latin5 has no place for are in no row: the search matches nothing.
    QTest::newRow("euro sign") << all << ad << "a€" << QList<int>{} << " and 1=0 ";
    QTest::newRow("schwa") << all << kartno << "ə" << QList<int>{} << " and 1=0 ";
    // The status condition is still written before the never-true one.
    QTest::newRow("Latin-1 letter latin5 traded away")
        << active << kartid << "Þ" << QList<int>{} << " and pe.durum='Aktif'  and 1=0 ";
    // Given out of order, the look-ups come out in slot order: 0 is grupid, 3 servisid, 5 firmaid.
    QTest::newRow("look-ups in list order after search")
        << passive << ad << "Ali" << QList<int>{5, 2, 0, 7, 3, 11}
        << " and pe.durum='Pasif'  and pe.ad Like'%Ali%'   and pe.grupid=7 and pe.servisid=11"
           " and pe.firmaid=2";
    // All six slots in turn: grupid, bolumid, gorevid, servisid, bolgeid, firmaid.
    QTest::newRow("every look-up")
        << all << ad << "" << QList<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}
        << " and pe.grupid=1 and pe.bolumid=2 and pe.gorevid=3 and pe.servisid=4"
           " and pe.bolgeid=5 and pe.firmaid=6";
}

void TestPersonnelQuery::conditions() {
    QFETCH(int, status);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QList<int>, lookups);
    QFETCH(QString, conditions);

    PersonnelFilter filter;
    filter.status = PersonnelStatus(status);
    filter.searchColumn = SearchColumn(column);
    filter.searchText = text;
    // Steps by pairs; a last value with no partner is left out.
    for (int i = 0; i + 1 < lookups.size(); i += 2)
        filter.lookupIds[std::size_t(lookups[i])] = lookups[i + 1];
    QCOMPARE(PersonnelQuery(filter), kPersonnelBaseStatement + conditions + " order by pe.kartno");
}

// Checks fixed pieces of the base statement rather than all of it; "pe.kartid," and "pe.grupid,"
// each occur exactly twice in it.
void TestPersonnelQuery::baseStatementIsVerbatim() {
    QVERIFY(kPersonnelBaseStatement.startsWith(
        "select pe.id,pe.kartid,pe.kartno,pe.ad,pe.soyad,CONCAT(pe.ad,' ',pe.soyad) as isim,"));
    QVERIFY(kPersonnelBaseStatement.contains(
        "grup.ad as grupad,bolum.ad as bolumad from personel as pe  LEFT OUTER JOIN grup ON "
        "pe.grupid=grup.id  LEFT OUTER JOIN bolum ON pe.bolumid=bolum.id  LEFT OUTER JOIN "));
    QVERIFY(kPersonnelBaseStatement.endsWith(
        "  LEFT OUTER JOIN firma ON pe.firmaid=firma.id  WHERE 1=1 "));
    QCOMPARE(kPersonnelBaseStatement.count("pe.kartid,"), 2);
    QCOMPARE(kPersonnelBaseStatement.count("pe.grupid,"), 2);
}

QTEST_GUILESS_MAIN(TestPersonnelQuery)
#include "test_personnel_query.moc"
