/*
 * Wraps QCommandLineParser for commands: parse errors and stray positional arguments become an
 * error text, and a numeric option is checked against an inclusive range.
 */
#include "command_options.h"

QString parseCommandOptions(QCommandLineParser& parser, const QString& program,
                            const QStringList& args) {
    // The program name is prepended because parse treats the list's first element as the program.
    if (!parser.parse(QStringList{program} + args))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    return QString();
}

std::optional<int> wholeOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                               int low, int high) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}
