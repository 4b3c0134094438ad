#pragma once
// Figures for monitoring in the Prometheus text format, in a file a node exporter's textfile
// collector reads (docs/collection.md, "Monitoring"). The file is written whole into a new file
// that is then renamed over the old one, so the collector never reads half of it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class MetricsText {
public:
    using Labels = QList<QPair<QString, QString>>;

    // Starts a metric: its "# HELP" and "# TYPE" lines; its samples follow.
    void family(const QString& name, const QString& help, const QString& type = "gauge");
    // A sample of the metric started last.
    void sample(const Labels& labels, double value);
    QByteArray text() const { return text_; }

    // A label's value as the format takes it: backslash, double quote and line feed escaped;
    // any other control character, which the format has no escape for, becomes U+FFFD.
    static QString labelValue(const QString& value);

private:
    QByteArray text_;
    QByteArray name_;
};

// Writes text into path through a new file beside it that then replaces path. Throws
// std::runtime_error naming the file ("Ölçüm dosyası yazılamadı: ...").
void writeMetricsFile(const QString& path, const QByteArray& text);
