#pragma once
// The options of a command-line command after its name, read the same way by every command of
// both programs.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

// Parses args: an unknown option or a stray argument is an error. The error's text for the
// command's usage line; empty when the arguments can be read.
QString parseCommandOptions(QCommandLineParser& parser, const QString& program,
                            const QStringList& args);

// The option's value as a whole number from low to high; none when it is not one.
std::optional<int> wholeOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                               int low, int high);
