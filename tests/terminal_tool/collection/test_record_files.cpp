#include "record_files.h"

#include "file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True when another writer could take the file's lock right now.
bool lockFree(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

class TestRecordFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupName_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("name");
        QTest::newRow("March 2011") << QDate(2011, 3, 5) << "032011.txt";
        QTest::newRow("April, one digit month") << QDate(2011, 4, 1) << "042011.txt";
        QTest::newRow("December") << QDate(2026, 12, 31) << "122026.txt";
    }
    void backupName() {
        QFETCH(QDate, today);
        QFETCH(QString, name);
        QCOMPARE(RecordFiles::backupFileName(today), name);
    }

    void appendsCrLfToEveryFile_data() {
        QTest::addColumn<bool>("secondFile");
        QTest::newRow("veri2 ticked") << true;
        QTest::newRow("veri2 unticked") << false;
    }
    void appendsCrLfToEveryFile() {
        QFETCH(bool, secondFile);
        QTemporaryDir dir;
        const QDate today(2011, 4, 2);
        QFile old(dir.filePath("veri.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier line\r\n");
        old.close();
        {
            RecordFiles files(dir.path(), secondFile, today);
            files.lock();
            files.appendLine(QStringLiteral("a"));
            files.appendLine(QStringLiteral("b"));
            files.sync();
            files.unlock();
        }
        QCOMPARE(contents(dir.filePath("veri.txt")), QByteArray("earlier line\r\na\r\nb\r\n"));
        QCOMPARE(contents(dir.filePath("yedek_selvanor/042011.txt")), QByteArray("a\r\nb\r\n"));
        QCOMPARE(QFile::exists(dir.filePath("veri2.txt")), secondFile);
        if (secondFile)
            QCOMPARE(contents(dir.filePath("veri2.txt")), QByteArray("a\r\nb\r\n"));
    }

    // Many lines go out in pieces; every one arrives whole and in order.
    void manyLinesStayInOrder() {
        QTemporaryDir dir;
        QByteArray expected;
        {
            RecordFiles files(dir.path(), false, QDate(2011, 3, 1));
            files.lock();
            for (int i = 0; i < 20000; ++i) {
                const QString line = QStringLiteral("%1 05.03.2011 08:30:05 01 00 10.0.0.1")
                                         .arg(i, 5, 10, QLatin1Char('0'));
                files.appendLine(line);
                expected += line.toLatin1() + "\r\n";
            }
            files.sync();
            files.unlock();
        }
        QCOMPARE(contents(dir.filePath("veri.txt")), expected);
    }

    void lockHeldWhileAppending() {
        QTemporaryDir dir;
        RecordFiles files(dir.path(), true, QDate(2011, 3, 1));
        files.lock();
        for (const char* name : {"veri.txt", "veri2.txt", "yedek_selvanor/032011.txt"})
            QVERIFY2(!lockFree(dir.filePath(name)), name);
        files.unlock();
        for (const char* name : {"veri.txt", "veri2.txt", "yedek_selvanor/032011.txt"})
            QVERIFY2(lockFree(dir.filePath(name)), name);
    }

    // A second writer waits for the first; its lines come after the first's, never between.
    void secondWriterWaits() {
        QTemporaryDir dir;
        RecordFiles first(dir.path(), false, QDate(2011, 3, 1));
        first.lock();
        first.appendLine(QStringLiteral("first 1"));
        std::atomic<bool> secondDone{false};
        std::thread other([&] {
            RecordFiles second(dir.path(), false, QDate(2011, 3, 1));
            second.lock();
            second.appendLine(QStringLiteral("second"));
            second.sync();
            second.unlock();
            secondDone = true;
        });
        QTest::qWait(200);
        QVERIFY(!secondDone);
        first.appendLine(QStringLiteral("first 2"));
        first.sync();
        first.unlock();
        other.join();
        QCOMPARE(contents(dir.filePath("veri.txt")),
                 QByteArray("first 1\r\nfirst 2\r\nsecond\r\n"));
    }

    void unopenableFileIsAnError() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("veri.txt")); // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(RecordFileError,
                                 RecordFiles(dir.path(), false, QDate(2011, 3, 1)));
    }

    // A full disk: the error names the file and is raised at the latest by sync(); the
    // lines before it stay whole.
    void fullDiskIsAnError() {
        QTemporaryDir dir;
        QFile veri(dir.filePath("veri.txt"));
        QVERIFY(veri.open(QIODevice::WriteOnly));
        QVERIFY(veri.write("00001 05.03.2011 08:30:05 01 00 1.2.3.4\r\n") > 0);
        veri.close();
        RecordFiles files(dir.path(), false, QDate(2011, 3, 1));
        files.lock();
        files.appendLine(QStringLiteral("a"));
        try {
            const FileSizeLimit full(veri.size());
            files.sync();
            QFAIL("sync succeeded on a full disk");
        } catch (const RecordFileError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("veri.txt")));
        }
        QCOMPARE(contents(dir.filePath("veri.txt")),
                 QByteArray("00001 05.03.2011 08:30:05 01 00 1.2.3.4\r\n"));
    }

    // Something other than a regular file in a record file's place: a FIFO would block open()
    // for ever, a device would swallow the lines. Both are refused at once, naming the file.
    void notARegularFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("character device") << "device";
    }
    void notARegularFileIsRefused() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("veri.txt");
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/null", path));
        try {
            RecordFiles(dir.path(), false, QDate(2011, 3, 1));
            QFAIL("opened");
        } catch (const RecordFileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Kayıt dosyası düz bir dosya değil: ") + path);
        }
    }

    // A file left ending in part of a line (a writer killed in write()) gets that line ended
    // under the lock before anything is appended: the fragment stays a line of its own, no new
    // record is glued to it, and the lock says so.
    void unfinishedLineIsEnded_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("empty file") << QByteArray() << false << QByteArray("x\r\n");
        QTest::newRow("whole lines") << QByteArray("a\r\n") << false << QByteArray("a\r\nx\r\n");
        QTest::newRow("half a line") << QByteArray("a\r\n01132 17.04.2024 21:34") << true
                                     << QByteArray("a\r\n01132 17.04.2024 21:34\r\nx\r\n");
        QTest::newRow("cut between CR and LF")
            << QByteArray("a\r\nb\r") << true << QByteArray("a\r\nb\r\nx\r\n");
        QTest::newRow("line ended by LF alone")
            << QByteArray("a\n") << false << QByteArray("a\nx\r\n");
    }
    void unfinishedLineIsEnded() {
        QFETCH(QByteArray, before);
        QFETCH(bool, ended);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("veri.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        RecordFile veri(path);
        QCOMPARE(veri.lock(), ended);
        veri.appendLine(QByteArray("x"));
        veri.sync();
        veri.unlock();
        QCOMPARE(contents(path), after);
    }

    // Lines apart go to their file in yedek_selvanor at once, after the record lines handed
    // over before them: they reach the files in the order they were handed over.
    void apartLinesKeptInOrder() {
        QTemporaryDir dir;
        {
            RecordFiles files(dir.path(), false, QDate(2011, 3, 1));
            files.lock();
            files.appendLine(QStringLiteral("a"));
            files.appendApart(ApartFile::Outside, QStringLiteral("x 01.01.2009"));
            QCOMPARE(contents(dir.filePath("veri.txt")), QByteArray("a\r\n"));
            files.appendApart(ApartFile::Outside, QStringLiteral("y"));
            files.sync();
            files.unlock();
        }
        RecordFiles again(dir.path(), false, QDate(2011, 3, 1));
        again.lock();
        again.appendApart(ApartFile::Outside, QStringLiteral("z"));
        again.sync();
        again.unlock();
        QCOMPARE(contents(dir.filePath("yedek_selvanor/tarih_disi.txt")),
                 QByteArray("x 01.01.2009\r\ny\r\nz\r\n"));
        QVERIFY(!QFile::exists(dir.filePath("yedek_selvanor/hatali_kayit.txt")));
    }
};

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "test_record_files.moc"
