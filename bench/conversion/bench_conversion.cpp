// The conversion of a workbook whose "Sayfa1" holds 65,000 records, alternated PAIRS times
// (default 10) with the workbook library reading all its cells in this process (goal: at most
// 1.5x), and the same records as the terminal's CSV; min and median of the ratio of neighbouring
// runs. The conversion includes everything the button does after the dialog: the reader child,
// the lines, the append to veri.txt and its fsync.
// Usage: bench_conversion [ROWS [PAIRS]] | --smoke

#include "conversion.h"
#include "prompt.h"
#include "side_by_side.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <freexl.h>
#include <sys/resource.h>
#include <vector>

namespace {

// Collects the text of every message, warning and error in failures so that convert can print them
// when the line count is wrong. Confirm always answers no and every file dialog returns empty, so
// no question from the conversion can block the benchmark.
class QuietPrompt : public Prompt {
public:
    void message(const QString& text) override { failures << text; }
    void warning(const QString& text) override { failures << text; }
    bool confirm(const QString&) override { return false; }
    void error(const QString& text) override { failures << text; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList failures;
};

// Drops every line, so the timings leave out any display of the converted lines.
class NoMemo : public LineSink {
public:
    void clear() override {}
    void addLine(const QString&) override {}
};

// Converts nanoseconds to milliseconds as a double and keeps fractions, e.g. 1,234,567 ns gives
// 1.234567 ms.
double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time of this process and of its finished children, in ms: on a busy machine it
// says more about the work than the wall clock does.
double cpuMs() {
    double ms = 0;
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so the reader
    // child of a conversion counts once it has finished.
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        // User and system time are added together, e.g. 1 s plus 500,000 µs gives 1000 + 500 =
        // 1500 ms.
        ms += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

// Both fields are in milliseconds. freexlReadAll returns {-1, -1} when the workbook cannot be
// opened, and main checks wall < 0 for that case.
struct Timing {
    double wall;
    double cpu;
};

// The pointer to member picks the field, so one function gives the median of either wall or cpu,
// e.g. median(child, &Timing::wall).
double median(const std::vector<Timing>& v, double Timing::*field) {
    std::vector<double> values;
    for (const Timing& t : v)
        values.push_back(t.*field);
    return SideBySide::median(values);
}

// Opens the workbook and reads every cell of Sayfa1 in this process: the least any reader
// of the file has to do.
Timing freexlReadAll(const QString& path, long& cellsRead) {
    // The processor-time snapshot is taken before the open, so opening the workbook is part of
    // what is measured.
    const double cpu = cpuMs();
    QElapsedTimer timer;
    timer.start();
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK || !handle)
        return {-1, -1};
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    // Makes the sheet named Sayfa1 active if one exists. If none matches, nothing is selected and
    // the dimensions come from whichever sheet the library has active.
    for (unsigned int i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK &&
            qstrcmp(name, "Sayfa1") == 0)
            freexl_select_active_worksheet(handle, static_cast<unsigned short>(i));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &rows, &columns);
    // Reset here, so a counter reused across runs holds the last run's count and not a running
    // sum.
    cellsRead = 0;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            // Only cells whose value could be fetched are counted.
            if (freexl_get_cell_value(handle, row, column, &cell) == FREEXL_OK)
                ++cellsRead;
        }
    }
    freexl_close(handle);
    return {msSince(timer), cpuMs() - cpu};
}

Timing convert(const QString& path, int expectedLines) {
    // Each call gets a fresh folder, so every conversion appends to veri.txt in an empty folder.
    // The folder is removed on return, after the timing has been taken.
    QTemporaryDir folder;
    TextFormats formats;
    applyConversionTextFormats(formats);
    QuietPrompt prompt;
    NoMemo memo;
    NullProgress progress;
    // The setup above runs before the snapshots, so it is left out of both figures.
    const double cpu = cpuMs();
    QElapsedTimer timer;
    timer.start();
    const auto lines =
        convertExportFile(folder.path() + QLatin1Char('/'), path, formats, prompt, memo, progress);
    // The timing is taken before the check, so a failure report never counts toward it.
    const Timing timing{msSince(timer), cpuMs() - cpu};
    // lines is optional. An empty result never equals expectedLines, so it ends the process and
    // prints -1. Expected counts are rows for the record files and 0 for the title-only workbook.
    if (lines != expectedLines) {
        std::fprintf(stderr, "conversion of %s gave %d lines, expected %d: %s\n", qPrintable(path),
                     lines.value_or(-1), expectedLines,
                     qPrintable(prompt.failures.join(QLatin1String(" / "))));
        std::exit(1);
    }
    return timing;
}

// The terminal's CSV of rows records and, made from it by LibreOffice as users do, the
// workbook with the dates as date cells. Made once and kept.
bool makeInputs(int rows, const QString& csv, const QString& xls) {
    // Reuses the inputs only when both files exist. If either is missing, both are made again.
    if (QFile::exists(csv) && QFile::exists(xls))
        return true;
    QDir().mkpath(QFileInfo(csv).path());
    QFile out(csv);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write("No,Makine,Sicil No,Ad Soyad,Kart No,Mod,Giriş/Çıkış,Doğrulama,Tarih Saat\r\n");
    const QDateTime start(QDate(2011, 3, 1), QTime(7, 0));
    // Record i is timed start + 37·i seconds. Worked example, i = 100: 3700 s gives 08:01:40, and
    // the line is "100,5,200,Personel 200,0,1,0,1,01.03.2011 08:01:40". The name reuses %3, the
    // sicil number.
    for (int i = 1; i <= rows; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * 37);
        out.write(QStringLiteral("%1,%2,%3,Personel %3,0,1,%4,1,%5\r\n")
                      .arg(i)
                      .arg(1 + i % 12)
                      .arg(100 + i % 900)
                      .arg(i % 2)
                      .arg(when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
                      .toUtf8());
    }
    out.close();
    // The copy is named Sayfa1.csv so the conversion writes Sayfa1.xls, which is the name the
    // rename below expects.
    QTemporaryDir work;
    const QString sheetCsv = work.filePath(QStringLiteral("Sayfa1.csv"));
    QFile::copy(csv, sheetCsv);
    QProcess soffice;
    // LibreOffice's error output goes straight to this process's stderr.
    soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"),
                   QStringLiteral("-env:UserInstallation=file://") + work.filePath("profile"),
                   QStringLiteral("--infilter=CSV:44,34,76,1,9/4"), QStringLiteral("--convert-to"),
                   QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"), work.path(),
                   sheetCsv});
    // Waits up to 600,000 ms (10 minutes). A timeout or a non-zero exit makes main report the
    // failure and return 2.
    if (!soffice.waitForFinished(600000) || soffice.exitCode() != 0)
        return false;
    return QFile::rename(work.filePath(QStringLiteral("Sayfa1.xls")), xls);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --smoke may appear anywhere in the arguments. It uses the 4-row fixture files from the
    // source tree and a single run. Otherwise the first two arguments are ROWS and PAIRS.
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    int rows = 65000;
    QString csv;
    QString xls;
    int runs = 10;
    if (smoke) {
        rows = 4;
        runs = 1;
        csv = QStringLiteral(SELVANO_SOURCE_DIR "/tests/data/xls/csv/records.csv");
        xls = QStringLiteral(SELVANO_SOURCE_DIR "/tests/data/xls/records-date-cells.xls");
    } else {
        if (app.arguments().size() > 1)
            rows = app.arguments().at(1).toInt();
        if (app.arguments().size() > 2)
            runs = app.arguments().at(2).toInt();
        // Inputs are cached per row count, e.g. conversion-65000.csv and .xls, so LibreOffice runs
        // only the first time a given size is used.
        const QString base = QStringLiteral(SELVANO_BENCH_DATA "/conversion-%1").arg(rows);
        csv = base + QStringLiteral(".csv");
        xls = base + QStringLiteral(".xls");
        if (!makeInputs(rows, csv, xls)) {
            std::fprintf(stderr, "cannot make the inputs (LibreOffice needed once)\n");
            return 2;
        }
    }

    // A workbook with only a title row converts to 0 lines, so its timings show the fixed cost:
    // the child, the parsing and the fsync of veri.txt.
    const QString tiny = QStringLiteral(SELVANO_SOURCE_DIR "/tests/data/xls/title-only.xls");
    // Each SideBySide pairs a measured time with the same run's library read. That makes every
    // ratio one between neighbouring runs.
    SideBySide workbookWall, workbookCpu, textWall, textCpu;
    std::vector<Timing> child, libraryTiny;
    std::vector<double> reader, readBig, lines;
    long cells = 0;
    long tinyCells = 0;
    for (int run = 0; run < runs; ++run) {
        const Timing library = freexlReadAll(xls, cells);
        if (library.wall < 0) {
            std::fprintf(stderr, "the library cannot open %s\n", qPrintable(xls));
            return 1;
        }
        // convert ends the process when the line count differs from rows.
        const Timing workbook = convert(xls, rows);
        const Timing text = convert(csv, rows);
        workbookWall.add(workbook.wall, library.wall);
        workbookCpu.add(workbook.cpu, library.cpu);
        textWall.add(text.wall, library.wall);
        textCpu.add(text.cpu, library.cpu);
        // tinyCells is a separate counter, so cells keeps the big workbook's count for the report.
        libraryTiny.push_back(freexlReadAll(tiny, tinyCells));
        child.push_back(convert(tiny, 0));
        QElapsedTimer timer;
        timer.start();
        // The sheet itself is discarded; only the reader child's time for the tiny file is kept.
        readWorkbookSheet(tiny, QStringLiteral("Sayfa1"));
        reader.push_back(msSince(timer));
        // The parts of the workbook conversion: the child and the parsing of its answer, then
        // the lines.
        timer.restart();
        // A second, separate read of the big workbook splits the conversion into its two parts.
        // These times are not part of workbookWall or workbookCpu.
        const Sheet sheet = readWorkbookSheet(xls, QStringLiteral("Sayfa1"));
        readBig.push_back(msSince(timer));
        TextFormats formats;
        applyConversionTextFormats(formats);
        NoMemo memo;
        NullProgress progress;
        timer.restart();
        exportLines(sheet, formats, memo, progress);
        lines.push_back(msSince(timer));
    }
    auto report = [](const char* what, const SideBySide& wall, const SideBySide& cpu) {
        std::printf("%s against the library reading all cells in-process\n  wall clock: %s\n"
                    "  processor time: %s\n",
                    what, qPrintable(wall.summary(1)), qPrintable(cpu.summary(1)));
    };
    // cells holds the count from the last run's library read.
    std::printf("rows %d, cells %ld\n", rows, cells);
    report("workbook conversion", workbookWall, workbookCpu);
    std::printf("  of which reading the sheet through the child: %.1f ms, building the lines: "
                "%.1f ms (medians)\n",
                SideBySide::median(readBig), SideBySide::median(lines));
    report("CSV conversion", textWall, textCpu);
    std::printf("title-only workbook: library %.2f ms, reader child %.2f ms, whole conversion "
                "with the veri.txt fsync %.2f ms\n",
                median(libraryTiny, &Timing::wall), SideBySide::median(reader),
                median(child, &Timing::wall));
    return 0;
}
