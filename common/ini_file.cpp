/*
 * Keeps an INI file as raw byte lines, each with its own line end. load splits the file, the find
 * helpers locate a section header and a key inside it by case-insensitive name, and value decodes
 * what follows "=". setValue edits or inserts lines, and save joins them back and writes
 * atomically. Nothing reaches the disk until save.
 */
#include "ini_file.h"

#include "owner_only.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool isSectionHeader(const QByteArray& line, QByteArray* name) {
    const QByteArray t = line.trimmed();
    // A trimmed line starting with "[" and holding a "]" is a header; text after the "]" is
    // ignored, so "[Login] ; x" names Login.
    if (t.size() < 2 || t.front() != '[')
        return false;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// The position of the "=" of a key line, or -1 for comments, blanks and other lines.
qsizetype keySeparator(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.front() == ';' || t.front() == '#')
        return -1;
    // The "=" is searched in the untrimmed line, so the position indexes the stored text; "=x",
    // with an empty key, is not a key line.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed().isEmpty())
        return -1;
    return eq;
}

bool sameName(const QByteArray& a, const QString& b) {
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The stateless decoder reports invalid UTF-8 through hasError; one bad sequence sends the
    // whole value to Windows-1254, or to Latin-1 when that codec is unavailable.
    if (!utf8.hasError())
        return text;
    QStringDecoder turkish("windows-1254");
    return turkish.isValid() ? QString(turkish.decode(bytes)) : QString::fromLatin1(bytes);
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {}

bool IniFile::load(QString* error) {
    lines_.clear();
    eol_ = "\r\n";
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Each "\n" ends a line and a "\r" before it moves into eol, so "a\r\nb" gives "a" with "\r\n"
    // and then "b" with no line end.
    qsizetype start = 0;
    bool eolChosen = false;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.text = data.mid(start);
            start = data.size();
        } else {
            line.text = data.mid(start, nl - start);
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            start = nl + 1;
            // The first line end found becomes eol_ for new lines; a one-line file without a line
            // end keeps CRLF.
            if (!eolChosen) {
                eol_ = line.eol;
                eolChosen = true;
            }
        }
        lines_.append(line);
    }
    return true;
}

int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        QByteArray text = lines_[i].text;
        // The byte order mark is skipped only for matching and stays in the stored text.
        if (i == 0 && text.startsWith(kBom))
            text = text.mid(kBom.size());
        QByteArray name;
        if (isSectionHeader(text, &name) && sameName(name, section))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const {
    int i = headerLine + 1;
    // A section runs to the next header or the end of the file, so the result is one past its last
    // line.
    while (i < lines_.size() && !isSectionHeader(lines_[i].text, nullptr))
        ++i;
    return i;
}

int IniFile::findKey(int headerLine, const QString& key) const {
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        const QByteArray& text = lines_[i].text;
        const qsizetype eq = keySeparator(text);
        if (eq >= 0 && sameName(text.left(eq).trimmed(), key))
            return i;
    }
    return -1;
}

QString IniFile::value(const QString& section, const QString& key,
                       const QString& defaultValue) const {
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    const QByteArray& text = lines_[line].text;
    QByteArray v = text.mid(keySeparator(text) + 1).trimmed();
    // Surrounding double quotes are removed once: a quoted "a b" reads as a b, while a lone quote
    // character stays.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.mid(1, v.size() - 2);
    return decodeText(v);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const int header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

void IniFile::insertLine(int at, const QByteArray& text) {
    // A file that ended without a line end still does; the line before gets one.
    QByteArray eol = eol_;
    if (at > 0 && lines_[at - 1].eol.isEmpty()) {
        lines_[at - 1].eol = eol_;
        eol.clear();
    }
    lines_.insert(at, Line{text, eol});
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int header = findSection(section);
    if (header < 0) {
        // A new section is preceded by a blank line unless the file is empty or already ends with
        // one.
        if (!lines_.isEmpty() && !lines_.last().text.trimmed().isEmpty())
            insertLine(lines_.size(), QByteArray());
        insertLine(lines_.size(), '[' + section.toUtf8() + ']');
        insertLine(lines_.size(), key.toUtf8() + '=' + value.toUtf8());
        return;
    }
    const int line = findKey(header, key);
    if (line >= 0) {
        QByteArray& text = lines_[line].text;
        // Everything up to and including "=" is kept; everything after it becomes the raw UTF-8
        // value, without quotes.
        text = text.left(keySeparator(text) + 1) + value.toUtf8();
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    int insertAt = sectionEnd(header);
    // Backs over trailing blanks: for "[A]", "x=1", "", "[B]" the new key goes to index 2, before
    // the blank.
    while (insertAt > header + 1 && lines_[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    insertLine(insertAt, key.toUtf8() + '=' + value.toUtf8());
}

bool IniFile::save(QString* error) const {
    QByteArray data;
    for (const Line& line : lines_)
        data += line.text + line.eol;
    QSaveFile file(path_);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        restrictToOwner(file, path_); // the file may hold the database password
    // A short write or a failed commit leaves the existing file unchanged.
    if (!opened || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
