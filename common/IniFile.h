#pragma once

#include <QString>

// The settings file with the semantics of the Windows profile functions:
// section and key names compare without regard to case, values are read trimmed
// and without one pair of enclosing quotes, and every write reaches the file at once.
//
// The file name given is resolved without regard to case against the files that
// already exist in its folder, so both programs open one file whatever case they use.
// New files are written as UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
class IniFile {
public:
    static constexpr int maxValueLength = 2047;

    explicit IniFile(const QString& path);

    const QString& fileName() const { return path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal when the text is longer than two characters and starts with "0x";
    // anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Throws AppError("Unable to write to " + path) when the file system refuses.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // Takes read and write permission from everybody but the file's owner; a missing file, or one
    // whose permissions cannot be changed, is left as it is.
    void restrictToOwner();

    // Whole-file operations of the launcher.
    bool deleteFile();
    // Renames the file within its folder; refuses (returns false) when the new name exists.
    bool renameWithoutReplacing(const QString& newFileName);

private:
    QString path;
};
