/*
 * Reads window geometry from the X server by running xprop and xwininfo and parsing their text
 * output. frameOnScreen grows the xwininfo client rectangle by the four _NET_FRAME_EXTENTS
 * numbers. workArea takes the first four _NET_WORKAREA numbers. waitUntilFramed polls
 * frameOnScreen until extents appear.
 */
#include "x_frame.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Waits up to 10 s and returns whatever standard output exists; a missing tool gives an empty
// string.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The numbers after "name(TYPE) = ", or of "name: n" lines.
QList<int> numbers(const QString& text) {
    QList<int> values;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("-?\\d+")).globalMatch(text))
        values << m.captured().toInt();
    return values;
}

int xwininfoValue(const QString& info, const QString& name) {
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"))
            .match(info);
    // A missing field reads as 0.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

std::optional<QRect> frameOnScreen(const QWidget& window) {
    const QString id = QString::number(window.winId());
    const QString extents = run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const int equals = extents.indexOf(QLatin1Char('='));
    // Output without '=' or without exactly four numbers means no frame yet.
    const QList<int> e = equals < 0 ? QList<int>() : numbers(extents.mid(equals + 1));
    if (e.size() != 4)
        return std::nullopt;
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // For example, a client at 100,50 sized 800x600 with extents 2,2,30,2 gives a frame at 98,20
    // sized 804x632.
    const QRect client(xwininfoValue(info, QStringLiteral("Absolute upper-left X")),
                       xwininfoValue(info, QStringLiteral("Absolute upper-left Y")),
                       xwininfoValue(info, QStringLiteral("Width")),
                       xwininfoValue(info, QStringLiteral("Height")));
    // left, right, top, bottom
    return client.adjusted(-e[0], -e[2], e[1], e[3]);
}

QRect workArea() {
    const QString text =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const int equals = text.indexOf(QLatin1Char('='));
    const QList<int> v = equals < 0 ? QList<int>() : numbers(text.mid(equals + 1));
    // Only the first four numbers (the first desktop) are used; fewer than four give an empty
    // QRect.
    return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
}

bool waitUntilFramed(const QWidget& window, int timeoutMs) {
    return QTest::qWaitFor([&] { return window.isVisible() && frameOnScreen(window).has_value(); },
                           timeoutMs);
}
