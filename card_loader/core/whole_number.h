#pragma once

#include <QString>

// Reads text as a signed 32-bit whole number, as settings and terminal rows store numbers.
// Throws std::runtime_error "'<text>' is not a valid integer value" otherwise.
int wholeNumber(const QString& text);

// Why wholeNumber would refuse text, in Turkish words that name the value by its title
// ("Kart No '12a' bir tam sayı değil", no full stop), showing the text only when showValue (a
// password is not shown); empty when wholeNumber reads it.
QString numberProblem(const QString& title, const QString& text, bool showValue = true);
