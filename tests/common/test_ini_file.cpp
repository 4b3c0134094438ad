/*
 * Checks IniFile by writing raw bytes to a temporary folder, loading them, then either changing
 * values and comparing the saved bytes or reading one value back. Each test builds a fresh IniFile
 * on a path and calls load() before setValue(), value() or save(). The edit rows show that save
 * rewrites only the lines it changes and keeps line ends, encoding bytes, comments, spacing and
 * the case of names. The other tests cover a save into a missing folder, the file's permissions
 * after a save, and a path that cannot be read as a file.
 */
#include "ini_file.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Turkish text as a Windows editor saves it (Windows-1254): "Şirket Ağı".
const QByteArray kTurkish1254("\xDE"
                              "irket A\xF0\xFD");

} // namespace

// One change: section, key, value.
using Change = QStringList;
// Registers the list of changes with Qt's meta-type system, so QTest::addColumn and QFETCH can
// carry it as a data column.
Q_DECLARE_METATYPE(QList<Change>)

class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setValueChangesOnlyItsLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<Change>>("changes");
        QTest::addColumn<QByteArray>("after");

        // One CRLF file with a comment, three sections and Windows-1254 bytes in Database. After
        // the save, only the three Options lines may differ; the other bytes must come back
        // exactly as they were.
        const QByteArray settings =
            "; ayarlar\r\n[Login]\r\nServer=10.0.0.5\r\nDatabase=" + kTurkish1254 +
            "\r\n\r\n[Options]\r\nveriDosya2=1\r\n" +
            "veriSil=1\r\ndorvak=1\r\n\r\n[MySql]\r\nUser=root\r\n";
        QTest::newRow("replace in CRLF file, other sections and 1254 text kept")
            << settings
            << QList<Change>{{"Options", "veriDosya2", "0"},
                             {"Options", "veriSil", "0"},
                             {"Options", "dorvak", ""}}
            << QByteArray("; ayarlar\r\n[Login]\r\nServer=10.0.0.5\r\nDatabase=" + kTurkish1254 +
                          "\r\n\r\n[Options]\r\nveriDosya2=0\r\nveriSil=0\r\ndorvak=\r\n\r\n"
                          "[MySql]\r\nUser=root\r\n");
        // veriDosya2 and dorvak are absent. Each one goes after veriSil, the section's last entry,
        // in the order it was set, and before the blank line that comes ahead of [MySql].
        QTest::newRow("missing keys go after the section's last entry")
            << QByteArray("[Options]\r\nveriSil=1\r\n\r\n[MySql]\r\nPort=3306\r\n")
            << QList<Change>{{"Options", "veriDosya2", "1"}, {"Options", "dorvak", ""}}
            << QByteArray("[Options]\r\nveriSil=1\r\nveriDosya2=1\r\ndorvak=\r\n\r\n[MySql]\r\n"
                          "Port=3306\r\n");
        // The file uses LF, so the blank line and the new section's lines use LF too; only a new
        // file gets CRLF.
        QTest::newRow("missing section appended after a blank line")
            << QByteArray("[Login]\nServer=x\n") << QList<Change>{{"Options", "veriSil", "1"}}
            << QByteArray("[Login]\nServer=x\n\n[Options]\nveriSil=1\n");
        // The added line gets the file's CRLF in front of it, but the file still ends without a
        // line end, as it did before.
        QTest::newRow("file without a final line end keeps none")
            << QByteArray("[Options]\r\nveriSil=1") << QList<Change>{{"Options", "dorvak", "1"}}
            << QByteArray("[Options]\r\nveriSil=1\r\ndorvak=1");
        QTest::newRow("new file is written with CRLF")
            << QByteArray() << QList<Change>{{"Options", "veriDosya2", "1"}}
            << QByteArray("[Options]\r\nveriDosya2=1\r\n");
        // Each line keeps its own ending, so the edited line stays CRLF between LF lines.
        QTest::newRow("mixed line ends stay as each line had them")
            << QByteArray("[A]\nx=1\r\n[Options]\nveriSil=1\r\ny=2\n")
            << QList<Change>{{"Options", "veriSil", "0"}}
            << QByteArray("[A]\nx=1\r\n[Options]\nveriSil=0\r\ny=2\n");
        QTest::newRow("byte order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[Options]\r\nveriSil=1\r\n")
            << QList<Change>{{"Options", "veriSil", "0"}}
            << QByteArray("\xEF\xBB\xBF[Options]\r\nveriSil=0\r\n");
        // Section and key match whatever their case. The line keeps its text up to and including
        // '=', with its leading blanks and the blank before '='. Only what follows is replaced, so
        // ' 1' becomes '0'.
        QTest::newRow("names match in any case, spelling before = kept")
            << QByteArray("[OPTIONS]\r\n  VeriSil = 1\r\n")
            << QList<Change>{{"Options", "veriSil", "0"}}
            << QByteArray("[OPTIONS]\r\n  VeriSil =0\r\n");
        // A line starting with ';' is a comment, so veriSil counts as missing and is added after
        // the comment line.
        QTest::newRow("commented key is not the key")
            << QByteArray("[Options]\r\n;veriSil=1\r\n")
            << QList<Change>{{"Options", "veriSil", "0"}}
            << QByteArray("[Options]\r\n;veriSil=1\r\nveriSil=0\r\n");
        // Only the first [Options] is edited; the repeated section keeps its value.
        QTest::newRow("first of repeated sections is changed")
            << QByteArray("[Options]\r\nveriSil=1\r\n[Options]\r\nveriSil=1\r\n")
            << QList<Change>{{"Options", "veriSil", "0"}}
            << QByteArray("[Options]\r\nveriSil=0\r\n[Options]\r\nveriSil=1\r\n");
    }
    // The input file is written only when the row has bytes, so the empty row loads a path with no
    // file. load() must still succeed there, and the file first appears on save.
    void setValueChangesOnlyItsLine() {
        QFETCH(QByteArray, before);
        QFETCH(QList<Change>, changes);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("Settings.ini");
        if (!before.isEmpty())
            QVERIFY(writeFileBytes(path, before));
        IniFile ini(path);
        QVERIFY(ini.load());
        for (const Change& c : changes)
            ini.setValue(c[0], c[1], c[2]);
        QString error;
        QVERIFY2(ini.save(&error), qPrintable(error));
        // The comparison is of bytes, not decoded text, so line ends, 1254 bytes and the byte
        // order mark all count.
        QCOMPARE(readFileBytes(path), after);
    }

    void value_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // One file serves every row. Server's value has blanks on both sides, User's is quoted,
        // Port is commented out, Password is UTF-8 bytes and Database is Windows-1254 bytes.
        const QByteArray content = "[Login]\r\nServer = 10.0.0.5 \r\nDatabase=" + kTurkish1254 +
                                   "\r\nUser=\"ali veli\"\r\n;Port=1\r\n[MySql]\r\nPort=3306\r\n"
                                   "Password=\xC3\xBC\r\nEmpty=\r\n";
        QTest::newRow("blanks around the value trimmed") << content << "Login"
                                                         << "Server"
                                                         << "10.0.0.5";
        // Section and key are given in a different case than the file, so this row also checks
        // matching regardless of case. The 1254 bytes must decode to the Turkish text.
        QTest::newRow("Windows-1254 text decoded") << content << "login"
                                                   << "DATABASE" << QStringLiteral("Şirket Ağı");
        QTest::newRow("UTF-8 text decoded") << content << "MySql"
                                            << "Password" << QStringLiteral("ü");
        QTest::newRow("quotes removed") << content << "Login"
                                        << "User"
                                        << "ali veli";
        QTest::newRow("commented key missing") << content << "Login"
                                               << "Port"
                                               << "<default>";
        QTest::newRow("key of another section missing") << content << "MySql"
                                                        << "Server"
                                                        << "<default>";
        // An empty value comes back empty, not as the default.
        QTest::newRow("empty value is empty") << content << "MySql"
                                              << "Empty"
                                              << "";
        QTest::newRow("missing section") << content << "Options"
                                         << "veriSil"
                                         << "<default>";
        // No file is written; loading an absent file succeeds, and every lookup then gives the
        // default.
        QTest::newRow("missing file") << QByteArray() << "Options"
                                      << "veriSil"
                                      << "<default>";
    }
    void value() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Settings.ini");
        if (!content.isEmpty())
            QVERIFY(writeFileBytes(path, content));
        IniFile ini(path);
        QVERIFY(ini.load());
        QCOMPARE(ini.value(section, key, QStringLiteral("<default>")), expected);
    }

    // The folder in the path does not exist and save does not create it. save returns false with a
    // message, and no file is left at the path.
    void saveFailureLeavesNoFileAndSaysWhy() {
        QTemporaryDir dir;
        IniFile ini(dir.filePath("missing-folder/Settings.ini"));
        QVERIFY(ini.load());
        ini.setValue("Options", "veriSil", "1");
        QString error;
        QVERIFY(!ini.save(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("missing-folder/Settings.ini")));
    }

    // The file holds the database password: never readable by others, whatever the umask.
    void savedFileIsOwnerOnly_data() {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("after");
        QTest::newRow("new file") << -1 << 0600;
        QTest::newRow("world-readable file narrowed") << 0644 << 0600;
        QTest::newRow("group-writable file narrowed") << 0664 << 0600;
        QTest::newRow("owner-only stays") << 0600 << 0600;
        // 0400 is already narrower than 0600, so save keeps it instead of widening it. The row
        // still expects the new password to be written.
        QTest::newRow("stricter read-only kept") << 0400 << 0400;
    }
    void savedFileIsOwnerOnly() {
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("Settings.ini");
        if (before >= 0) {
            QVERIFY(writeFileBytes(path, "[MySql]\r\nPassword=eski\r\n"));
            // The mode is set after writing, so the file exists with exactly the row's bits before
            // IniFile touches it.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), before) == 0);
        }
        // With a zero umask, any mode save asks for passes through unchanged, so a 0600 result
        // must come from save itself.
        const mode_t oldMask = ::umask(0); // the widest umask a user could have
        IniFile ini(path);
        QVERIFY(ini.load());
        ini.setValue("MySql", "Password", "gizli");
        QString error;
        const bool saved = ini.save(&error);
        ::umask(oldMask);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(fileMode(path), after);
        QVERIFY(readFileBytes(path).contains("Password=gizli"));
    }

    // A path that exists but is a folder makes load() fail with a message, unlike an absent file,
    // which loads as empty.
    void unreadableFileIsAnError() {
        QTemporaryDir dir;
        // A folder where the file should be cannot be read as one.
        QVERIFY(QDir(dir.path()).mkdir("Settings.ini"));
        IniFile ini(dir.filePath("Settings.ini"));
        QString error;
        QVERIFY(!ini.load(&error));
        QVERIFY(!error.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
