#include "commands.h"

#include "console_prompt.h"
#include "converted_files.h"

#include <cstdio>

namespace {

// Every message of a conversion is part of a failure, so all of them go to standard error.
class ConvertPrompt : public ConsolePrompt {
public:
    void message(const QString& text) override { error(text); }
    // The only question: whether to convert a file again. A script says so with --again.
    bool confirm(const QString& text) override {
        error(text + QStringLiteral(" Hayır: yeniden aktarmak için --again verin."));
        return false;
    }
};

} // namespace

int runConvert(const QString& folder, const QStringList& args) {
    QStringList files = args;
    const bool again = files.removeAll(QStringLiteral("--again")) > 0;
    if (files.size() != 1 || files.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: selvanor convert [--folder DIR] [--again] FILE\n", stderr);
        return 2;
    }
    applyConversionTextFormats(processTextFormats());
    ConvertPrompt prompt;
    DiscardSink memo; // the converted lines are in veri.txt; only their number is printed
    NullProgress progress;
    const std::optional<int> lines = convertExportFileOnce(
        folder, files.first().trimmed(), again, processTextFormats(), prompt, memo, progress);
    if (!lines)
        return 1;
    std::printf("%d\n", *lines);
    return 0;
}
