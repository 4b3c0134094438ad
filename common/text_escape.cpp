/*
 * Makes text printable by turning control, format, and line or paragraph separator characters into
 * visible escapes. The two tests report whether text holds such characters, or also any
 * whitespace.
 */
#include "text_escape.h"

namespace {

bool isControl(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

} // namespace

QString escapeControlCharacters(QStringView text, bool keepLineBreaks, bool escapeBackslash) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Branch order matters: a backslash is doubled only on request, and a kept "\n" passes
        // before the control check would escape it.
        if (u == u'\\' && escapeBackslash) {
            out += QLatin1String("\\\\");
        } else if (u == u'\n' && keepLineBreaks) {
            out += c;
        } else if (!isControl(c)) {
            out += c;
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u == 0x1b) {
            out += QLatin1String("\\e");
        } else if (u < 0x100) {
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool hasControlCharacters(QStringView text) {
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

bool isOneField(QStringView text) {
    for (const QChar c : text) {
        if (c.isSpace() || isControl(c))
            return false;
    }
    return true;
}
