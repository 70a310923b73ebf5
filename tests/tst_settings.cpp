/*
 * Checks the settings-file reader and writer against real files in a temporary folder, along with
 * the password digest and the conversion of folder text to local paths. Each settingsFile row lays
 * out a folder, opens one name with IniFile, and runs one Action on it. It then compares the
 * Action's result string and every file left in the folder, byte for byte. Actions are closures
 * built by small helpers, so one table can mix reads, writes, renames and deletes. runAction turns
 * an AppError into its message, so a failure is compared like any other result.
 */
#include "common/IniFile.h"
#include "common/PasswordDigest.h"
#include "platform/base/AppError.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <sys/stat.h>

using Folder = QMap<QString, QByteArray>;
using Action = std::function<QString(IniFile&)>;
// Registers Action as a metatype, which QTest::addColumn<Action> and QFETCH need before the
// closure can travel through a data column.
Q_DECLARE_METATYPE(Action)

namespace {

const QString settingsName = QStringLiteral("QuollaMessenger.ini");
const QString backupName = QStringLiteral("QuollaMessenger_Anterior.ini");
// No sample key holds this text or -7, so either one in the expected results means the default was
// returned rather than a stored value.
const QString defaultText = QStringLiteral("<default>");
const int defaultInteger = -7;

// Each key exercises one parsing rule that a row below reads back. Long holds 3000 characters,
// more than a read keeps.
const QByteArray sample = "[Login]\n"
                          "User =  ADMIN \t\n"
                          "Psd=\"e10adc3949ba59abbe56e057f20f883e\"\n"
                          "[ Server ]\n"
                          "Host='srv01'\n"
                          "Name=\"srv01'\n"
                          "Share=\n"
                          "Path=\"  C:\\Quolla\\ \"\n"
                          "[Numbers]\n"
                          "Port=0x0C53\n"
                          "HexOnly=0x\n"
                          "Trailing=12abc\n"
                          "TooBig=2147483648\n"
                          "Smallest=-2147483648\n"
                          "AllBits=0xFFFFFFFF\n"
                          "HexTooBig=0x100000000\n"
                          "Padded=' 12'\n"
                          "DoublePrefix=0x0x1F\n"
                          "[Layout]\n"
                          "Long=" +
                          QByteArray(3000, 'x') + "\n";

// A missing section, key or file yields defaultText, so absence shows up as that marker in the
// result column.
Action readText(const QString& section, const QString& key) {
    return [=](IniFile& ini) { return ini.readString(section, key, defaultText); };
}

Action readNumber(const QString& section, const QString& key) {
    // The number goes through QString::number so reads of integers share the string result column
    // with everything else.
    return [=](IniFile& ini) { return QString::number(ini.readInteger(section, key, defaultInteger)); };
}

// The result is "written" only when the call returns without an AppError. What actually reached
// the disk is judged by the after column.
Action writeText(const QString& section, const QString& key, const QString& value) {
    return [=](IniFile& ini) {
        ini.writeString(section, key, value);
        return QStringLiteral("written");
    };
}

Action writeNumber(const QString& section, const QString& key, int value) {
    return [=](IniFile& ini) {
        ini.writeInteger(section, key, value);
        return QStringLiteral("written");
    };
}

// A false return from the rename becomes "refused", which the rows expect when a backup file is
// already present.
Action renameToBackup() {
    return [](IniFile& ini) { return ini.renameWithoutReplacing(backupName) ? "renamed" : "refused"; };
}

Action deleteSettings() {
    return [](IniFile& ini) { return ini.deleteFile() ? "deleted" : "kept"; };
}

// Each map entry becomes one file whose content is exactly its bytes, including CR LF pairs and
// non-UTF-8 bytes.
void createFiles(const QString& folder, const Folder& files) {
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(folder).filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

Folder filesIn(const QString& folder) {
    Folder files;
    // Hidden files are listed as well, so anything left beside the settings file, even a dot file,
    // shows up in the key comparison.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// An AppError becomes its message, so a refused write can be compared against an expected message
// like any other result.
QString runAction(const Action& action, IniFile& ini) {
    try {
        return action(ini);
    } catch (const AppError& error) {
        return error.message();
    }
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFile_data();
    void settingsFile();
    void passwordDigest_data();
    void passwordDigest();
    void folderText_data();
    void folderText();
    void writtenForItsOwnerOnly_data();
    void writtenForItsOwnerOnly();
};

// The file holds the login digest, which alone logs its user in.
void TestSettings::writtenForItsOwnerOnly_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("modeBefore");
    QTest::newRow("new file") << false << 0;
    QTest::newRow("rewrite of a file everyone can read") << true << 0644;
    QTest::newRow("rewrite of a file everyone can write") << true << 0666;
}

// One write must leave the file at 0600 whatever came before: a brand-new file, or an existing one
// at 0644 or 0666.
void TestSettings::writtenForItsOwnerOnly() {
    QFETCH(bool, existing);
    QFETCH(int, modeBefore);
    QTemporaryDir folder;
    const QString path = folder.filePath(settingsName);
    const QByteArray native = QFile::encodeName(path);
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Login]\nUser=A\n");
        file.close();
        QCOMPARE(chmod(native.constData(), mode_t(modeBefore)), 0);
    }
    IniFile(path).writeString("Login", "Psd", "d41d8cd98f00b204e9800998ecf8427e");
    struct stat info {};
    QCOMPARE(stat(native.constData(), &info), 0);
    // The 07777 mask keeps the permission and special bits of st_mode and drops its file-type
    // bits.
    QCOMPARE(int(info.st_mode & 07777), 0600);
}

void TestSettings::settingsFile_data() {
    QTest::addColumn<Folder>("before");
    QTest::addColumn<QString>("openedName");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("expectedResult");
    QTest::addColumn<Folder>("after");

    // Every read row expects the folder to be unchanged afterwards, so reading never rewrites or
    // creates the file.
    const Folder sampleFolder{{settingsName, sample}};
    auto read = [&](const char* name, const Action& action, const QString& expected) {
        QTest::newRow(name) << sampleFolder << settingsName << action << expected << sampleFolder;
    };
    // The stored line is "User =  ADMIN" plus a tab: blanks around both the key and the value are
    // dropped.
    read("section and key ignore case", readText("LOGIN", "user"), "ADMIN");
    read("double quotes removed", readText("login", "Psd"), "e10adc3949ba59abbe56e057f20f883e");
    // The section header "[ Server ]" matches "Server", and single quotes are stripped just like
    // double ones.
    read("single quotes, section name in blanks", readText("Server", "Host"), "srv01");
    // The value opens with a double quote and closes with a single one, so it is not a pair and
    // both marks stay.
    read("unpaired quotes kept", readText("Server", "Name"), "\"srv01'");
    // Blanks outside the quotes are trimmed, but those inside them are kept.
    read("blanks inside quotes kept", readText("Server", "Path"), "  C:\\Quolla\\ ");
    // "Share=" gives an empty string, not defaultText, so an empty value is told apart from a
    // missing key.
    read("empty value is not missing", readText("Server", "Share"), "");
    read("missing key", readText("Server", "Port"), defaultText);
    read("missing section", readText("Options", "Host"), defaultText);
    // The 3000 stored characters come back as the first 2047.
    read("value cut at 2047 characters", readText("Layout", "Long"), QString(2047, u'x'));
    // 0x0C53 = 12·256 + 5·16 + 3 = 3155.
    read("hexadecimal integer", readNumber("Numbers", "Port"), "3155");
    read("0x alone is no number", readNumber("Numbers", "HexOnly"), "-7");
    read("digits followed by letters", readNumber("Numbers", "Trailing"), "-7");
    // 2147483648 is one past the largest 32-bit int, so it is rejected rather than wrapped. The
    // smallest int in the next row is accepted.
    read("decimal overflow", readNumber("Numbers", "TooBig"), "-7");
    read("smallest integer", readNumber("Numbers", "Smallest"), "-2147483648");
    // 0xFFFFFFFF is taken as the 32 bits of a signed int, which is -1. 0x100000000 needs a 33rd
    // bit, so the next row gets the default.
    read("eight hexadecimal digits fill 32 bits", readNumber("Numbers", "AllBits"), "-1");
    read("hexadecimal overflow", readNumber("Numbers", "HexTooBig"), "-7");
    // The quotes are stripped but the leading blank inside them remains, and the parse refuses it.
    read("blanks around an integer", readNumber("Numbers", "Padded"), "-7");
    read("hexadecimal with a second prefix", readNumber("Numbers", "DoublePrefix"), "-7");
    read("text is no integer", readNumber("Login", "User"), "-7");

    // Reading a missing file gives the default and leaves the folder empty.
    QTest::newRow("missing file") << Folder{} << settingsName << readText("Server", "Host") << defaultText
                                  << Folder{};
    const Folder windows1252{{settingsName, "[Login]\r\nUser=JOS\xC9 \x80\r\n"}};
    QTest::newRow("Windows-1252 file") << windows1252 << settingsName << readText("Login", "User")
                                       << QString::fromUtf8("JOSÉ €") << windows1252;
    // Opening the upper-case name finds the lower-case file, and no second file is created.
    const Folder lowerCaseName{{"quollamessenger.ini", "[Server]\nHost=srv01\n"}};
    QTest::newRow("file name ignores case")
        << lowerCaseName << "QuollaMessenger.INI" << readText("Server", "Host") << "srv01" << lowerCaseName;

    // The key is matched ignoring case but keeps its spelling from the file. Only that line
    // changes; the comment, the blank line and the CR LF endings survive.
    QTest::newRow("replace in place")
        << Folder{{settingsName,
                   "; workstation\r\n[Server]\r\nHost = old \r\nPort=1\r\n\r\n[Login]\r\nUser=A\r\n"}}
        << settingsName << writeText("server", "HOST", "new") << "written"
        << Folder{{settingsName,
                   "; workstation\r\n[Server]\r\nHost=new\r\nPort=1\r\n\r\n[Login]\r\nUser=A\r\n"}};
    // The new key goes after the last key of its section, before the blank line that separates it
    // from the next section.
    QTest::newRow("key added at the end of its section")
        << Folder{{settingsName, "[Server]\nHost=h\n\n[Login]\nUser=A\n"}} << settingsName
        << writeNumber("Server", "Port", 3155) << "written"
        << Folder{{settingsName, "[Server]\nHost=h\nPort=3155\n\n[Login]\nUser=A\n"}};
    // The last line had no line break. It gets one, then a blank line and the new section, all
    // using the file's CR LF endings.
    QTest::newRow("section added at the end of the file")
        << Folder{{settingsName, "[Server]\r\nHost=h"}} << settingsName << writeNumber("Layout", "Left", -5)
        << "written" << Folder{{settingsName, "[Server]\r\nHost=h\r\n\r\n[Layout]\r\nLeft=-5\r\n"}};
    // A new file is written in UTF-8 with LF endings.
    QTest::newRow("missing file created as UTF-8")
        << Folder{} << settingsName << writeText("Login", "User", QString::fromUtf8("ação")) << "written"
        << Folder{{settingsName, "[Login]\nUser=a\xC3\xA7\xC3\xA3o\n"}};
    // The new value fits the file's encoding, so the file keeps that encoding and its CR LF
    // endings.
    QTest::newRow("Windows-1252 file stays Windows-1252")
        << Folder{{settingsName, "[Login]\r\nUser=JOS\xC9\r\n"}} << settingsName
        << writeText("Login", "User", QString::fromUtf8("AÇÃO")) << "written"
        << Folder{{settingsName, "[Login]\r\nUser=A\xC7\xC3O\r\n"}};
    // The new character does not fit the file's encoding, so the whole file is rewritten in UTF-8,
    // including the existing User value.
    QTest::newRow("Windows-1252 file turns UTF-8 rather than lose a character")
        << Folder{{settingsName, "[Login]\r\nUser=JOS\xC9\r\n"}} << settingsName
        << writeText("Login", "Psd", QString::fromUtf8("ł")) << "written"
        << Folder{{settingsName, "[Login]\r\nUser=JOS\xC3\x89\r\nPsd=\xC5\x82\r\n"}};
    // The three UTF-8 marker bytes at the start survive a rewrite.
    QTest::newRow("UTF-8 mark kept")
        << Folder{{settingsName, "\xEF\xBB\xBF[Login]\nUser=A\n"}} << settingsName
        << writeText("Login", "Psd", "d41d8cd98f00b204e9800998ecf8427e") << "written"
        << Folder{{settingsName, "\xEF\xBB\xBF[Login]\nUser=A\nPsd=d41d8cd98f00b204e9800998ecf8427e\n"}};
    // The write goes to the file found ignoring case, so the folder still holds only the
    // lower-case name.
    QTest::newRow("write to the file found ignoring case")
        << lowerCaseName << "QuollaMessenger.INI" << writeText("Server", "Host", "srv02") << "written"
        << Folder{{"quollamessenger.ini", "[Server]\nHost=srv02\n"}};
    // "blocker" is a plain file, so a path inside it cannot be created. The message names the full
    // path and the folder stays as it was.
    const Folder blocked{{"blocker", "not a folder"}};
    QTest::newRow("refused write") << blocked << "blocker/QuollaMessenger.ini"
                                   << writeText("Server", "Host", "h")
                                   << "Unable to write to {folder}/blocker/QuollaMessenger.ini" << blocked;

    // The rename never replaces an existing backup, even one whose name differs only in case, and
    // both files stay untouched.
    const Folder withBackup{{settingsName, "[Server]\nHost=new\n"}, {backupName, "[Server]\nHost=old\n"}};
    QTest::newRow("rename refused when the backup exists")
        << withBackup << settingsName << renameToBackup() << "refused" << withBackup;
    const Folder withLowerCaseBackup{{settingsName, "[Server]\nHost=new\n"},
                                     {"quollamessenger_anterior.ini", "[Server]\nHost=old\n"}};
    QTest::newRow("rename refused when the backup exists in another case")
        << withLowerCaseBackup << settingsName << renameToBackup() << "refused" << withLowerCaseBackup;
    // After a rename the backup holds the sample bytes and the original name is gone.
    QTest::newRow("rename") << sampleFolder << settingsName << renameToBackup() << "renamed"
                            << Folder{{backupName, sample}};
    QTest::newRow("delete") << sampleFolder << settingsName << deleteSettings() << "deleted" << Folder{};
}

void TestSettings::settingsFile() {
    QFETCH(Folder, before);
    QFETCH(QString, openedName);
    QFETCH(Action, action);
    QFETCH(QString, expectedResult);
    QFETCH(Folder, after);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    createFiles(folder.path(), before);

    IniFile ini(folder.filePath(openedName));

    // Expected messages carry {folder}, which is replaced by this row's temporary path before
    // comparing.
    QCOMPARE(runAction(action, ini), expectedResult.replace("{folder}", folder.path()));
    const Folder found = filesIn(folder.path());
    // The names are compared first, so an extra or missing file fails even when every expected
    // file matches.
    QCOMPARE(found.keys(), after.keys());
    for (const QString& name : after.keys())
        QCOMPARE(found.value(name), after.value(name));
}

void TestSettings::passwordDigest_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    // The row name says the digest is taken over the UTF-8 bytes of the password.
    QTest::newRow("UTF-8 bytes") << QString::fromUtf8("ação") << "ce762a2c8073e0b6ad5d9bc99283af67";
}

void TestSettings::passwordDigest() {
    QFETCH(QString, password);
    QFETCH(QString, digest);
    QCOMPARE(::passwordDigest(password), digest);
    // The digest must be lower-case hex: an upper-case form of the same digits must not compare
    // equal.
    QVERIFY(::passwordDigest(password) != digest.toUpper());
}

void TestSettings::folderText_data() {
    QTest::addColumn<QString>("uncRoot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<bool>("isPath");
    // With no root set, a share path \\server\share\... maps under /mnt, with backslashes turned
    // into slashes.
    QTest::newRow("share under the default root") << ""
                                                  << "\\\\srv01\\quolla\\Relatorios\\"
                                                  << "/mnt/srv01/quolla/Relatorios/" << true;
    // A chosen root replaces /mnt, and its trailing slash does not double.
    QTest::newRow("share under a chosen root") << "/srv/unc/"
                                               << "\\\\srv01\\quolla"
                                               << "/srv/unc/srv01/quolla" << true;
    // A path already starting with a slash is left exactly as it is, backslashes included.
    QTest::newRow("native path stays") << ""
                                       << "/opt/quolla\\x/"
                                       << "/opt/quolla\\x/" << true;
    QTest::newRow("drive path") << ""
                                << "C:\\Quolla\\Messenger\\"
                                << "C:/Quolla/Messenger/" << true;
    // A relative share name is still converted, but it does not count as a path.
    QTest::newRow("share name") << ""
                                << "Quolla\\Relatorios\\"
                                << "Quolla/Relatorios/" << false;
}

void TestSettings::folderText() {
    QFETCH(QString, uncRoot);
    QFETCH(QString, text);
    QFETCH(QString, localPath);
    QFETCH(bool, isPath);
    // The environment outlives each row, so every row sets or clears the root itself.
    if (uncRoot.isEmpty())
        qunsetenv("QUOLLA_UNC_ROOT");
    else
        qputenv("QUOLLA_UNC_ROOT", uncRoot.toLocal8Bit());

    QCOMPARE(toLocalPath(text), localPath);
    QCOMPARE(looksLikePath(text), isPath);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
