/*
 * Collects figures in the Prometheus text format and writes them out. family writes a metric's
 * HELP and TYPE lines and remembers its name; each sample call then adds one line under that name.
 * A family call must therefore come before its samples. text_ keeps growing across calls, and
 * writeMetricsFile stores the finished text.
 */
#include "metrics_file.h"

#include <QSaveFile>
#include <cmath>
#include <stdexcept>

void MetricsText::family(const QString& name, const QString& help, const QString& type) {
    name_ = name.toUtf8();
    // A help text escapes backslash and line feed.
    QString escapedHelp = help;
    escapedHelp.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escapedHelp.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text_ += "# HELP " + name_ + ' ' + escapedHelp.toUtf8() + '\n';
    text_ += "# TYPE " + name_ + ' ' + type.toUtf8() + '\n';
}

void MetricsText::sample(const Labels& labels, double value) {
    text_ += name_;
    if (!labels.isEmpty()) {
        text_ += '{';
        // Labels are written in the order given, separated by commas.
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (i > 0)
                text_ += ',';
            text_ += labels.at(i).first.toUtf8() + "=\"" +
                     labelValue(labels.at(i).second).toUtf8() + '"';
        }
        text_ += '}';
    }
    // Examples of the value: 1234.0 is written as "1234" and 2.5 as "2.5". The 1e15 bound keeps
    // the cast to qint64 in range.
    text_ += ' ';
    // Whole numbers (counts, seconds since 1970) are written whole, never with an exponent.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        text_ += QByteArray::number(static_cast<qint64>(value));
    else
        text_ += QByteArray::number(value, 'g', 17);
    text_ += '\n';
}

QString MetricsText::labelValue(const QString& value) {
    QString out;
    // Most characters are copied one for one, so the input size is a close first estimate.
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            out += QChar::ReplacementCharacter;
        else
            out += c;
    }
    return out;
}

void writeMetricsFile(const QString& path, const QByteArray& text) {
    // Until commit, QSaveFile writes to a temporary file and discards it if it is not committed,
    // so on any failure the file at path stays as it was. The size check catches a short write.
    QSaveFile file(path);
    // The collector reads the file as it finds it: never a part, so a new file is renamed over.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Ölçüm dosyası yazılamadı: %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
}
