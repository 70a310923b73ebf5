#pragma once

#include <QString>
#include <cstdint>

// The version of a program file, kept in its ELF section .quolla.version
// (see quolla_version_section in cmake/QuollaVersion.cmake).
struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;

    // "major.minor.release.build" in plain decimal.
    QString toString() const;
};

// Throws AppError when the file cannot be read, is not an ELF file or carries no version section.
FileVersion readFileVersion(const QString& path);
