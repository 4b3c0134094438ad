// The user guide as the package installs it: each picture it shows is in docs/screenshots and
// each picture there is shown, and the HTML made from it (the programs carry it for their guide
// window) shows the same pictures in UTF-8 under the guide's title.

#include "test_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString docs() {
    return qEnvironmentVariable("SELVANO_SOURCE_DIR") + QStringLiteral("/docs/");
}

QString guide() {
    return QString::fromUtf8(readFileBytes(docs() + QStringLiteral("kullanim-kilavuzu.md")));
}

// The first group of each match, in the order of the text.
QStringList captured(const QString& text, const QString& pattern) {
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression(pattern).globalMatch(text))
        found << m.captured(1);
    return found;
}

QStringList guidePictures() {
    return captured(guide(), QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
}

} // namespace

class TestUserGuide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPictureShownAndThere() {
        QStringList shown = guidePictures();
        QVERIFY(shown.size() >= 10);
        shown.sort();
        shown.removeDuplicates();
        QStringList there;
        for (const QString& name :
             QDir(docs() + QStringLiteral("screenshots")).entryList({QStringLiteral("*.png")}))
            there << QStringLiteral("screenshots/") + name;
        there.sort();
        QCOMPARE(shown, there);
    }

    void htmlShowsTheGuide() {
        const QString html = QString::fromUtf8(readFileBytes(QStringLiteral(SELVANO_GUIDE_HTML)));
        QVERIFY2(!html.isEmpty(), SELVANO_GUIDE_HTML);
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(
            html.contains(QStringLiteral("<title>SelvanoR ve cardpush kullanım kılavuzu</title>")));
        QVERIFY(html.contains(QStringLiteral("<h3>Şifreler nerede durur</h3>")));
        QCOMPARE(captured(html, QStringLiteral("<img src=\"([^\"]+)\"")), guidePictures());
    }
};

QTEST_GUILESS_MAIN(TestUserGuide)
#include "test_user_guide.moc"
