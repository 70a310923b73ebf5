// Against a local FTP server: the client's start-up version check when nothing new is published
// (local version, login, version file fetched twice), and the download of a 50 MiB archive through
// TAtualizacaoFTP::BaixarAtualizacao, with progress hooks like the launcher's, against the curl
// program. Prints the check's times and both speeds with their ratio.
// Usage: bench_update [port] (default 2131).
#include "update/DownloadProgress.h"
#include "update/TAtualizacaoFTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// 50 MiB is a whole number of the 1 MiB blocks that writeRandomFile writes, so the file it makes
// has exactly the size checkSize expects.
constexpr qint64 archiveSize = 50 * 1024 * 1024;
constexpr int rounds = 3;
// The median taken later is the element at index 15 of the 30 sorted times.
constexpr int checkRounds = 30;
constexpr int processTimeoutMs = 120000;
const QString remotePath = "Quolla/Messenger/Update/QuollaMessenger.zip";

// Waits up to processTimeoutMs. A process still running then is killed and reaped before the
// throw. A crash or a non-zero exit code throws with the program's standard error in the message.
void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished(processTimeoutMs);
        throw std::runtime_error((program + " did not finish").toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + " failed: " + process.readAllStandardError()).toStdString());
    }
}

// The test FTP server, stopped by its recorded process id when this goes out of scope.
class FtpServer {
public:
    FtpServer(const QString& folder, int port) : folder(folder) {
        run(QUOLLA_FTP_SERVER_SCRIPT, {"start", folder, QString::number(port)});
    }
    // A failed stop is only printed, because a destructor that let the exception out would end the
    // program through std::terminate, even while unwinding from a failed benchmark.
    ~FtpServer() {
        try {
            run(QUOLLA_FTP_SERVER_SCRIPT, {"stop", folder});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Every published path lives under the "root" subfolder of the server's folder.
    QString file(const QString& path) const { return folder + "/root/" + path; }

private:
    QString folder;
};

// Writes whole 1 MiB blocks of fresh random words, 262144 quint32 each, until size is reached, so
// the file is rounded up to the next multiple of 1 MiB.
void writeRandomFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error(("cannot write " + path).toStdString());
    }
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
}

class NoMessages : public UpdateMessages {
public:
    // Every report goes to standard error, so the component's messages still show during a run.
    void report(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

double mebibytesPerSecond(qint64 nanoseconds) {
    // Throughput of one archive download: 52428800 bytes in 500000000 ns gives 50 / 0.5 = 100
    // MiB/s.
    return static_cast<double>(archiveSize) / (1024.0 * 1024.0) / (static_cast<double>(nanoseconds) / 1e9);
}

void checkSize(const QString& path) {
    if (QFile(path).size() != archiveSize) {
        throw std::runtime_error(("incomplete download: " + path).toStdString());
    }
}

// The check as the client runs it at every start, each time with a component of its own, as a
// freshly started client has.
bool newerVersionPublished() {
    NoMessages messages;
    // A new component on each call, so no connection or state carries over from one round to the
    // next.
    TAtualizacaoFTP updater(messages);
    const int local = updater.ObterNumeroVersaoLocal();
    if (!updater.ConectarAoServidorFTP()) {
        throw std::runtime_error("cannot connect to the FTP server");
    }
    const int published = TAtualizacaoFTP::parseVersionNumber(updater.ObterNumeroVersaoFTP(false));
    // The second fetch is part of what the client does at start, so it is timed even though its
    // result is not used.
    updater.ObterNumeroVersaoFTP(true);
    // Newer only when the local number is strictly below the published one, so equal numbers count
    // as nothing new.
    return local < published;
}

void benchmarkVersionCheck(const FtpServer& server) {
    const QString folder = QCoreApplication::applicationDirPath() + "/";
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first.
    QFile::remove(folder + "QuollaMessenger.exe");
    if (!QFile::copy(QCoreApplication::applicationFilePath(), folder + "QuollaMessenger.exe")) {
        throw std::runtime_error("cannot copy this program as the client");
    }
    QFile versionFile(server.file("Quolla/Messenger/Update/VersaoFTP.ini"));
    // The published version is meant to make the check find nothing new; a round that finds
    // something newer aborts the run.
    if (!versionFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        versionFile.write("[VersaoFTP]\nNumero=0.0.0.1\n") < 0) {
        throw std::runtime_error("cannot write the version file");
    }
    versionFile.close();

    QList<qint64> times;
    for (int round = 0; round < checkRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (newerVersionPublished()) {
            throw std::runtime_error("the check found a newer version");
        }
        times.append(timer.nsecsElapsed());
    }
    // Sorting puts the median in the middle and the slowest at the end.
    std::sort(times.begin(), times.end());
    std::printf("version check, nothing new: median %.1f ms, slowest %.1f ms of %d (target under 50 ms)\n",
                static_cast<double>(times[times.size() / 2]) / 1e6, static_cast<double>(times.last()) / 1e6,
                checkRounds);
}

int benchmark(int port) {
    QTemporaryDir serverFolder;
    const FtpServer server(serverFolder.path(), port);
    // Set before the version check and the download, which both run against this local server.
    qputenv("QUOLLA_UPDATE_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));
    benchmarkVersionCheck(server);
    writeRandomFile(server.file(remotePath), archiveSize);

    NoMessages messages;
    TAtualizacaoFTP updater(messages);
    QString shownPercent;
    qint64 shownPosition = 0;
    // Progress hooks shaped like the launcher's: begin and end clear the shown percent, and each
    // work step updates the percent and the position.
    updater.IdFTP1WorkBegin = [&](qint64) { shownPercent.clear(); };
    updater.IdFTP1Work = [&](qint64 received) {
        // Nothing is computed while the total size is 0. At the end of a full download, received
        // 52428800 gives a position of 51200 KiB.
        if (updater.FnTamanhoTotal() != 0) {
            shownPercent = downloadedPercent(received, updater.FnTamanhoTotal());
            shownPosition = received / 1024;
        }
    };
    updater.IdFTP1WorkEnd = [&] { shownPercent.clear(); };
    if (!updater.ConectarAoServidorFTP()) {
        throw std::runtime_error("cannot connect to the FTP server");
    }

    const QString curlCopy = serverFolder.filePath("curl.zip");
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/%2").arg(port).arg(remotePath);
    // Starting at the largest value lets the first round's time always replace it, and each side
    // keeps its fastest round.
    qint64 bestComponent = std::numeric_limits<qint64>::max();
    qint64 bestCurl = std::numeric_limits<qint64>::max();
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        updater.BaixarAtualizacao();
        bestComponent = std::min(bestComponent, timer.nsecsElapsed());
        // A short download aborts the run instead of showing up as a high speed.
        checkSize(updater.ObterDiretorioDoExecutavel() + "QuollaMessenger.zip");

        timer.restart();
        // --silent hides curl's progress meter, while --show-error still writes errors to standard
        // error, where run puts them into its exception.
        run("curl", {"--silent", "--show-error", "--user", "fenwid:Trombix##58", "--output", curlCopy, url});
        bestCurl = std::min(bestCurl, timer.nsecsElapsed());
        checkSize(curlCopy);
    }
    std::printf("archive: %lld MiB, best of %d rounds, progress position %lld KiB\n",
                archiveSize / (1024 * 1024), rounds, shownPosition);
    std::printf("BaixarAtualizacao: %.1f MiB/s\n", mebibytesPerSecond(bestComponent));
    std::printf("curl:              %.1f MiB/s\n", mebibytesPerSecond(bestCurl));
    // Curl's time over the component's time equals the component's speed over curl's: 0.4 s
    // against 0.5 s gives 0.80.
    std::printf("ratio:             %.2f (target at least 0.80)\n",
                static_cast<double>(bestCurl) / static_cast<double>(bestComponent));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // QString::toInt gives 0 for an argument that is not a number, so such an argument selects
    // port 0.
    const int port = argc > 1 ? QString(argv[1]).toInt() : 2131;
    try {
        return benchmark(port);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_update: %s\n", error.what());
        return 1;
    }
}
