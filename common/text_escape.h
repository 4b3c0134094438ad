#pragma once
// Text that came from outside (a terminal, a file, a database) shown or kept as one line: a
// control character could end the line early, forge another, or drive the console (ESC).

#include <QString>
#include <QStringView>

// Control and format characters as \r, \n, \t, \e or \xHH / \uHHHH. With keepLineBreaks a
// line feed stays as it is (messages of several lines); with escapeBackslash a backslash
// becomes \\, so the original text can be told back exactly.
QString escapeControlCharacters(QStringView text, bool keepLineBreaks = false,
                                bool escapeBackslash = false);

// True when text holds a character escapeControlCharacters would change (backslash aside).
bool hasControlCharacters(QStringView text);

// True when text holds no white space and no control character: it stays one field of a
// blank-separated line (an empty text too).
bool isOneField(QStringView text);
