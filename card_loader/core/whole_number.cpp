/*
 * Reads text as a base-10 int. wholeNumber throws with the raw text when it cannot. numberProblem
 * uses the same test and says in Turkish why the text is refused.
 */
#include "whole_number.h"

#include "text_escape.h"

#include <QRegularExpression>
#include <stdexcept>

int wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

QString numberProblem(const QString& title, const QString& text, bool showValue) {
    bool ok = false;
    text.toInt(&ok, 10);
    if (ok)
        return QString();
    const QString trimmed = text.trimmed();
    // Checked only after toInt has failed, so blank or all-space text is reported as empty rather
    // than as not a number.
    if (trimmed.isEmpty())
        return title + QStringLiteral(" boş");
    const QString named =
        showValue ? title + QStringLiteral(" '") + escapeControlCharacters(text) + QLatin1Char('\'')
                  : title;
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // The text has only digits and an optional sign, yet toInt refused it, so it is out of int
    // range; "3000000000" gets the "too large" message.
    if (digits.match(trimmed).hasMatch())
        return named + QStringLiteral(" çok büyük, en çok 2147483647 olabilir");
    return named + QStringLiteral(" bir tam sayı değil");
}
