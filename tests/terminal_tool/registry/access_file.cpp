#include "access_file.h"

#include <QtEndian>
#include <array>

namespace {

constexpr int kPage = 4096;
// Jet's own column type codes.
constexpr char kTypeInt = 0x03;
constexpr char kTypeLong = 0x04;
constexpr char kTypeText = 0x0a;
constexpr char kTypeOle = 0x0b;

struct Column {
    QString name;
    char type;
    bool fixed() const { return type == kTypeInt || type == kTypeLong; }
    int size() const {
        return type == kTypeLong ? 4 : type == kTypeInt ? 2 : type == kTypeText ? 510 : 0;
    }
};

void put16(QByteArray& b, int at, int v) {
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}
void put32(QByteArray& b, int at, qint64 v) {
    qToLittleEndian<quint32>(quint32(v), b.data() + at);
}
void append16(QByteArray& b, int v) {
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The header's fields from 0x18 on are scrambled with RC4 under a fixed key; a zero
// database key in them means that the other pages are stored plain.
QByteArray rc4(const QByteArray& key, QByteArray data) {
    std::array<quint8, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key[i % key.size()])) % 256;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, x = 0, y = 0; k < data.size(); ++k) {
        x = (x + 1) % 256;
        y = (s[x] + y) % 256;
        std::swap(s[x], s[y]);
        data[k] = char(quint8(data[k]) ^ s[(s[x] + s[y]) % 256]);
    }
    return data;
}

QByteArray headerPage() {
    QByteArray p(kPage, '\0');
    p.replace(0, 4, QByteArray("\x00\x01\x00\x00", 4));
    p.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    p[0x14] = 1; // Jet 4
    QByteArray plain(128, '\0');
    put16(plain, 0x3c - 0x18, 1254);   // code page: Windows Turkish
    put16(plain, 0x6e - 0x18, 0x041f); // language: Turkish
    QByteArray key(4, '\0');
    put32(key, 0, 0x6b39dac7);
    p.replace(0x18, 128, rc4(key, plain));
    return p;
}

// A data page of owner tableDefPage: rows laid from the page's end down, their starts in a
// table after the header.
QByteArray dataPage(int tableDefPage, const QList<QByteArray>& rows) {
    QByteArray p(kPage, '\0');
    p[0] = 0x01;
    p[1] = 0x01;
    put32(p, 4, tableDefPage);
    put16(p, 12, int(rows.size()));
    int end = kPage;
    for (int i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        if (start < 14 + 2 * rows.size())
            qFatal("accessDatabase: the rows do not fit on one page");
        p.replace(start, rows[i].size(), rows[i]);
        put16(p, 14 + 2 * i, start);
        end = start;
    }
    put16(p, 2, end - (14 + 2 * int(rows.size())));
    return p;
}

// Where a column's value lies in a row: its byte in the fixed part, or its number among the
// variable-length columns.
struct Place {
    bool fixed;
    int at;
};

struct TableDef {
    QByteArray page;
    QList<Place> places;
    int fixedSize = 0;
};

// usageMap and freeMap name the rows that hold the table's page maps as Jet does,
// (page << 8) | row.
TableDef tableDefPage(const QList<Column>& columns, int rows, int usageMap, int freeMap,
                      bool system) {
    TableDef def;
    QByteArray& p = def.page;
    p = QByteArray(kPage, '\0');
    p[0] = 0x02;
    p[1] = 0x01;
    p[2] = 'V';
    p[3] = 'C';
    put32(p, 16, rows);
    put32(p, 20, rows + 1); // next autonumber
    p[40] = system ? 0x53 : 0x4e;
    int variable = 0;
    for (const Column& c : columns)
        variable += c.fixed() ? 0 : 1;
    put16(p, 41, int(columns.size()));
    put16(p, 43, variable);
    put16(p, 45, int(columns.size()));
    put32(p, 55, usageMap);
    put32(p, 59, freeMap);
    int pos = 63; // no indexes: the column descriptions follow at once
    int nextVariable = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        QByteArray d(25, '\0');
        d[0] = c.type;
        put16(d, 5, i);
        put16(d, 9, i);
        if (c.fixed()) {
            d[15] = 0x03; // fixed length, may be null
            put16(d, 21, def.fixedSize);
            def.places.append({true, def.fixedSize});
            def.fixedSize += c.size();
        } else {
            d[15] = 0x02; // may be null
            put16(d, 7, nextVariable);
            def.places.append({false, nextVariable++});
        }
        put16(d, 23, c.size());
        p.replace(pos, d.size(), d);
        pos += int(d.size());
    }
    for (const Column& c : columns) {
        const QByteArray name = utf16(c.name);
        put16(p, pos, int(name.size()));
        p.replace(pos + 2, name.size(), name);
        pos += 2 + int(name.size());
    }
    put32(p, 8, pos - 8);
    return def;
}

// Jet 4 row: column count, the fixed part, the variable values, then from the end backwards
// the not-null bits, the count of variable values, their starts and the end of the last.
QByteArray tableRow(const QList<Column>& columns, const TableDef& def, const QVariantList& values) {
    const int n = int(columns.size());
    QByteArray row;
    append16(row, n);
    QByteArray fixedPart(def.fixedSize, '\0');
    QByteArray notNull((n + 7) / 8, '\0');
    QList<QByteArray> variable;
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values.value(i);
        if (!v.isNull())
            notNull[i / 8] = char(notNull[i / 8] | (1 << (i % 8)));
        if (def.places[i].fixed) {
            if (!v.isNull() && columns[i].type == kTypeLong)
                put32(fixedPart, def.places[i].at, v.toLongLong());
            else if (!v.isNull())
                put16(fixedPart, def.places[i].at, v.toInt());
        } else {
            variable.append(v.isNull() ? QByteArray() : utf16(v.toString()));
        }
    }
    row += fixedPart;
    QList<int> starts;
    for (const QByteArray& value : variable) {
        starts.append(int(row.size()));
        row += value;
    }
    append16(row, int(row.size()));
    for (int i = int(starts.size()) - 1; i >= 0; --i)
        append16(row, starts[i]);
    append16(row, int(variable.size()));
    return row + notNull;
}

// A page-usage map of the inline kind: kind 0, the first page it counts, one bit per page.
QByteArray usageMap(const QList<int>& pages) {
    QByteArray map(9, '\0');
    for (int page : pages)
        map[5 + page / 8] = char(map[5 + page / 8] | (1 << (page % 8)));
    return map;
}

} // namespace

QByteArray accessDatabase(const QString& name, const QList<AccessColumn>& columns,
                          const QList<QVariantList>& rows) {
    // Page 1: the usage maps; 2 and 3: the catalog's definition and rows; 4 and 5: the table's.
    const QList<Column> catalog{{QStringLiteral("Id"), kTypeLong},
                                {QStringLiteral("Name"), kTypeText},
                                {QStringLiteral("Type"), kTypeInt},
                                {QStringLiteral("Flags"), kTypeLong},
                                {QStringLiteral("LvProp"), kTypeOle}};
    QList<Column> table;
    for (const AccessColumn& c : columns)
        table.append({c.name, c.type == AccessColumn::Long ? kTypeLong : kTypeText});

    const QByteArray maps = dataPage(0, {usageMap({3}), usageMap({}), usageMap({5}), usageMap({})});
    const TableDef catalogDef = tableDefPage(catalog, 2, (1 << 8) | 0, (1 << 8) | 1, true);
    constexpr qint64 kSystemObject = 0x80000002;
    const QList<QByteArray> catalogRows{
        tableRow(catalog, catalogDef, {2, QStringLiteral("MSysObjects"), 1, kSystemObject, {}}),
        tableRow(catalog, catalogDef, {4, name, 1, 0, {}})};
    const TableDef tableDef =
        tableDefPage(table, int(rows.size()), (1 << 8) | 2, (1 << 8) | 3, false);
    QList<QByteArray> tableRows;
    for (const QVariantList& values : rows)
        tableRows.append(tableRow(table, tableDef, values));
    return headerPage() + maps + catalogDef.page + dataPage(2, catalogRows) + tableDef.page +
           dataPage(4, tableRows);
}
