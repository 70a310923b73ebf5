/*
 * Reads a four-part version number from a named section of an ELF file. readFileVersion opens the
 * file read-only with FileDescriptor, hands the descriptor to libelf in openElf, finds the section
 * with findSection and decodes its parts in the file's byte order with readPart. The ELF handle is
 * declared after the descriptor, so it is ended before the descriptor closes. Each failure throws
 * AppError naming the path.
 */
#include "platform/os/FileVersion.h"

#include "platform/base/AppError.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char* versionSectionName = ".quolla.version";
// The section must hold exactly four 16-bit parts, 8 bytes in all.
constexpr std::size_t sectionSize = 4 * sizeof(std::uint16_t);

class FileDescriptor {
public:
    // ::open gives -1 on failure and sets errno, which readFileVersion puts in its message.
    explicit FileDescriptor(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Copying is deleted so that the descriptor is closed exactly once.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd >= 0; }
    int get() const { return fd; }

private:
    int fd;
};

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfEnd>;

[[noreturn]] void throwNoVersion(const QString& path) {
    throw AppError(QStringLiteral("O arquivo \"%1\" não contém informações de versão.").arg(path));
}

ElfHandle openElf(const FileDescriptor& file, const QString& path) {
    // libelf must be given a version before elf_begin.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        throw AppError(QStringLiteral("A biblioteca libelf não pôde ser iniciada."));
    }
    ElfHandle elf(elf_begin(file.get(), ELF_C_READ, nullptr));
    // A null handle and a handle of another kind, such as an archive, are both rejected.
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        throw AppError(QStringLiteral("O arquivo \"%1\" não é um programa (ELF) e por isso não contém "
                                      "informações de versão.")
                           .arg(path));
    }
    return elf;
}

Elf_Scn* findSection(Elf* elf, const char* name) {
    std::size_t namesIndex = 0;
    // If the section-name table cannot be located, the result is "no section", which the caller
    // reports as a file without version.
    if (elf_getshdrstrndx(elf, &namesIndex) != 0) {
        return nullptr;
    }
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        // A header that cannot be read ends the search as not found.
        if (!gelf_getshdr(section, &header)) {
            return nullptr;
        }
        // sh_name is an offset into the name table; a null result is skipped.
        const char* candidate = elf_strptr(elf, namesIndex, header.sh_name);
        if (candidate && std::strcmp(candidate, name) == 0) {
            return section;
        }
    }
    return nullptr;
}

// The section holds the parts in the byte order of the file it belongs to.
std::uint16_t readPart(const unsigned char* bytes, bool bigEndian) {
    return bigEndian ? qFromBigEndian<std::uint16_t>(bytes) : qFromLittleEndian<std::uint16_t>(bytes);
}

} // namespace

QString FileVersion::toString() const {
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

FileVersion readFileVersion(const QString& path) {
    const FileDescriptor file(path);
    if (!file.isOpen()) {
        throw AppError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, qt_error_string(errno)));
    }
    const ElfHandle elf = openElf(file, path);
    Elf_Scn* section = findSection(elf.get(), versionSectionName);
    if (!section) {
        throwNoVersion(path);
    }
    const Elf_Data* data = elf_getdata(section, nullptr);
    // A section of, say, 6 bytes is rejected as missing version data.
    if (!data || data->d_size != sectionSize || !data->d_buf) {
        throwNoVersion(path);
    }
    // Any value other than ELFDATA2MSB is read as little-endian.
    const bool bigEndian = elf_getident(elf.get(), nullptr)[EI_DATA] == ELFDATA2MSB;
    const auto* bytes = static_cast<const unsigned char*>(data->d_buf);
    // The parts sit at byte offsets 0, 2, 4 and 6; in a little-endian file the first two bytes 03
    // 00 give a major of 3.
    return FileVersion{readPart(bytes, bigEndian), readPart(bytes + 2, bigEndian),
                       readPart(bytes + 4, bigEndian), readPart(bytes + 6, bigEndian)};
}
