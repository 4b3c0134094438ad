#pragma once
// Writes a small Access (Jet 4) database holding one table, byte by byte, for the import
// tests: mdbtools only reads such files, and no tool in Debian's archive writes them. The
// file has what a reader needs and nothing more: the header page, the system catalog
// MSysObjects naming the table, and for each table its definition, its page-usage maps and
// one data page (so a few dozen short rows at most). Texts are stored as UTF-16.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

struct AccessColumn {
    enum Type { Long, Text };
    QString name;
    Type type;
};

// The database's bytes: table `name` with these columns and rows (each row one value per
// column: an int for Long, a QString for Text, a null QVariant for a NULL).
QByteArray accessDatabase(const QString& name, const QList<AccessColumn>& columns,
                          const QList<QVariantList>& rows);
