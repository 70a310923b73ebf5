/*
 * Reads and writes a sectioned key=value settings file while keeping every line it does not touch
 * byte for byte. Each read loads and parses the whole file again, so it sees writes made by the
 * other program. Each write loads the file, edits or inserts one line in the IniText, and saves
 * the whole text through a temporary file. IniText keeps the lines, the encoding they were read in
 * and the line ending, so that save reproduces the file's form. The find helpers locate a section
 * as a header index and an exclusive end, and a key as a line within that span, comparing names
 * without regard to case.
 */
#include "common/IniFile.h"

#include "platform/base/AppError.h"
#include "platform/base/Win1252.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

enum class Encoding { Utf8, Utf8WithBom, Windows1252 };

// The file split at '\n'. Lines of a CR LF file keep their '\r', so joining the lines
// with '\n' gives back the file byte for byte; a file that ends with a line break
// ends with an empty line.
struct IniText {
    // An empty file parses to one empty line, so lines is never empty; terminateLastLine and
    // appendSection rely on last() existing.
    QStringList lines{QString()};
    Encoding encoding = Encoding::Utf8;
    // Ending of the lines this class adds: "\r" in a CR LF file, so they match the others.
    QString carriageReturn;
};

// header is the index of the "[name]" line; end is the next header's index, or the line count for
// the last section.
struct SectionLines {
    qsizetype header;
    qsizetype end;
};

AppError writeRefused(const QString& path) {
    return AppError("Unable to write to " + path);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Empty bytes are valid UTF-8, so a new or missing file is written as UTF-8 without a BOM.
Encoding detectEncoding(const QByteArray& bytes) {
    if (!bytes.isValidUtf8())
        return Encoding::Windows1252;
    return bytes.startsWith(utf8Bom) ? Encoding::Utf8WithBom : Encoding::Utf8;
}

QString decode(const QByteArray& bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::Windows1252:
        return win1252::decode(bytes);
    case Encoding::Utf8WithBom:
        // The BOM is kept out of the text and put back by encode, so it never becomes part of the
        // first line.
        return QString::fromUtf8(bytes.sliced(utf8Bom.size()));
    case Encoding::Utf8:
        break;
    }
    return QString::fromUtf8(bytes);
}

QByteArray encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Windows1252:
        // A value beyond Windows-1252 turns the file into UTF-8 rather than losing characters.
        if (const auto bytes = win1252::encode(text))
            return *bytes;
        break;
    case Encoding::Utf8WithBom:
        return utf8Bom + text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

IniText parse(const QByteArray& bytes) {
    IniText text;
    text.encoding = detectEncoding(bytes);
    // A CR LF file is recognised from its first line alone. For "a\r\nb", the lines are "a\r" and
    // "b", so the lines added later end in "\r". A one-line file has no break to copy.
    text.lines = decode(bytes, text.encoding).split(u'\n');
    if (text.lines.size() > 1 && text.lines.first().endsWith(u'\r'))
        text.carriageReturn = QStringLiteral("\r");
    return text;
}

// Empty for a missing file; nothing when the file exists but cannot be opened this way.
std::optional<QByteArray> readBytes(const QString& path, QIODevice::OpenMode mode) {
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    // ExistingOnly stops the open from creating the file.
    if (!file.open(mode | QIODevice::ExistingOnly))
        return std::nullopt;
    return file.readAll();
}

IniText loadForReading(const QString& path) {
    // An existing file that cannot be read counts as empty, so every read of it returns the
    // default.
    return parse(readBytes(path, QIODevice::ReadOnly).value_or(QByteArray()));
}

IniText loadForWriting(const QString& path) {
    // Opening for read and write checks in advance that the file can be written, before anything
    // is edited.
    const auto bytes = readBytes(path, QIODevice::ReadWrite);
    if (!bytes)
        throw writeRefused(path);
    return parse(*bytes);
}

// Written to a temporary file beside the target and renamed over it, so that a crash
// leaves either the old file or the new one. The file holds the login digest, which alone logs
// its user in, so only its owner may read it; a file that others could read is narrowed too.
void save(const QString& path, const IniText& text) {
    const QByteArray bytes = encode(text.lines.join(u'\n'), text.encoding);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw writeRefused(path);
}

// Text after ']' is ignored, and a header without ']' still counts: "[ Geral ] ;x" and "[Geral"
// both name Geral.
std::optional<QString> sectionNameOf(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    return trimmed.sliced(1).section(u']', 0, 0).trimmed();
}

// Only the first '=' splits the key from the value, and a line without '=' holds no key.
bool holdsKey(const QString& line, const QString& key) {
    const qsizetype equals = line.indexOf(u'=');
    return equals >= 0 && sameName(line.left(equals).trimmed(), key);
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

qsizetype nextSectionAfter(const QStringList& lines, qsizetype header) {
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        if (sectionNameOf(lines[i]))
            return i;
    }
    return lines.size();
}

std::optional<SectionLines> findSection(const QStringList& lines, const QString& section) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionNameOf(lines[i]);
        // Only the first section with the name is used; keys under a later duplicate header are
        // never found.
        if (name && sameName(*name, section))
            return SectionLines{i, nextSectionAfter(lines, i)};
    }
    return std::nullopt;
}

std::optional<qsizetype> findKey(const QStringList& lines, SectionLines section, const QString& key) {
    for (qsizetype i = section.header + 1; i < section.end; ++i) {
        if (holdsKey(lines[i], key))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> findRawValue(const QStringList& lines, const QString& section, const QString& key) {
    const auto range = findSection(lines, section);
    const auto at = range ? findKey(lines, *range, key) : std::nullopt;
    if (!at)
        return std::nullopt;
    const QString& line = lines[*at];
    // The raw value may still hold surrounding spaces and a trailing '\r'; cleanValue trims them
    // away.
    return line.sliced(line.indexOf(u'=') + 1);
}

QString cleanValue(const QString& raw) {
    QString value = raw.trimmed();
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (quoted)
        value = value.sliced(1, value.size() - 2);
    // The value is cut to maxValueLength after unquoting. Quotes must match: "'a'" gives a, while
    // "\"a'" stays as it is.
    return value.left(IniFile::maxValueLength);
}

bool isDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c) {
    const QChar lower = c.toLower();
    return isDecimalDigit(c) || (lower >= u'a' && lower <= u'f');
}

std::optional<int> parseDecimal(QStringView text) {
    const QStringView digits = text.startsWith(u'-') || text.startsWith(u'+') ? text.sliced(1) : text;
    bool converted = false;
    const int value = text.toInt(&converted);
    // The digit check also requires plain ASCII digits after one optional sign, so "-" alone or "1
    // 2" gives no value. A number beyond the int range fails in toInt and gives no value either.
    if (!converted || !std::all_of(digits.begin(), digits.end(), isDecimalDigit))
        return std::nullopt;
    return value;
}

// Eight hexadecimal digits fill all 32 bits, as in C: 0xFFFFFFFF reads as -1.
std::optional<int> parseHexadecimal(QStringView digits) {
    bool converted = false;
    const uint value = digits.toUInt(&converted, 16);
    // More than eight digits overflow toUInt and give no value.
    if (!converted || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> parseInteger(const QString& text) {
    // "0x1F" reads as 31, while "0x" alone goes to parseDecimal and fails.
    if (text.size() > 2 && text.startsWith(u"0x", Qt::CaseInsensitive))
        return parseHexadecimal(QStringView(text).sliced(2));
    return parseDecimal(text);
}

QString trailingCarriageReturn(const QString& line) {
    return line.endsWith(u'\r') ? QStringLiteral("\r") : QString();
}

void replaceValue(QString& line, const QString& value) {
    // The key keeps the case written in the file, the spaces around '=' are dropped, and the '\r'
    // is kept: "Porta = 21\r" set to 22 becomes "Porta=22\r".
    line = line.left(line.indexOf(u'=')).trimmed() + u'=' + value + trailingCarriageReturn(line);
}

// Ensures the text ends with a line break before lines are inserted or appended: ["a=1"] becomes
// ["a=1" + carriageReturn, ""].
void terminateLastLine(IniText& text) {
    if (text.lines.last().isEmpty())
        return;
    text.lines.last() += text.carriageReturn;
    text.lines.append(QString());
}

// A new key goes after the section's last non-blank line, ahead of the blank lines that separate
// it from the next header; an empty section gets it right below its header.
qsizetype endOfEntries(const QStringList& lines, SectionLines section) {
    qsizetype last = section.header;
    for (qsizetype i = section.header + 1; i < section.end; ++i) {
        if (!isBlank(lines[i]))
            last = i;
    }
    return last + 1;
}

void appendSection(IniText& text, const QString& section, const QString& entry) {
    QStringList& lines = text.lines;
    // The trailing empty element is removed, and then re-added at the end so the file still ends
    // with a line break.
    lines.removeLast();
    if (!lines.isEmpty() && !isBlank(lines.last()))
        lines.append(text.carriageReturn);
    lines.append(u'[' + section + u']' + text.carriageReturn);
    lines.append(entry + text.carriageReturn);
    lines.append(QString());
}

void setValue(IniText& text, const QString& section, const QString& key, const QString& value) {
    // The last line is terminated before the search, so the indices found still hold for the
    // insert that follows.
    terminateLastLine(text);
    const QString entry = key + u'=' + value;
    const auto range = findSection(text.lines, section);
    if (!range) {
        appendSection(text, section, entry);
        return;
    }
    if (const auto at = findKey(text.lines, *range, key))
        replaceValue(text.lines[*at], value);
    else
        text.lines.insert(endOfEntries(text.lines, *range), entry + text.carriageReturn);
}

} // namespace

// The name is resolved once, here; a file created later keeps whatever case this resolution gave.
IniFile::IniFile(const QString& requestedPath) : path(resolveFileNameIgnoringCase(requestedPath)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const auto raw = findRawValue(loadForReading(path).lines, section, key);
    return raw ? cleanValue(*raw) : defaultValue;
}

// The empty default makes a missing key fail to parse and yield defaultValue. Because readString
// removes quotes, "\"12\"" reads as 12.
int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    IniText text = loadForWriting(path);
    setValue(text, section, key, value);
    save(path, text);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::restrictToOwner() {
    const QFileInfo file(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A symbolic link is skipped, so the permissions of whatever it points to are never changed.
    if (file.isFile() && !file.isSymLink() && (file.permissions() & others))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool IniFile::deleteFile() {
    return QFile::remove(path);
}

bool IniFile::renameWithoutReplacing(const QString& newFileName) {
    const QString target = QFileInfo(path).dir().filePath(newFileName);
    // A name that differs only in case is the same file for the other program.
    if (QFileInfo::exists(resolveFileNameIgnoringCase(target)))
        return false;
    return QFile::rename(path, target);
}
