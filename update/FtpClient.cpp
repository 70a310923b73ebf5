#include "update/FtpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QStringList>
#include <QUrl>
#include <algorithm>

struct FtpClient::Transfer {
    QIODevice* destination = nullptr;
    const ProgressReport* report = nullptr;
    qint64 maxBytes = -1;
    qint64 received = 0;
    bool tooLong = false;
};

// Requests without a body (login, size) have no destination; whatever the server sends is dropped.
size_t FtpClient::writeBlock(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const auto length = static_cast<qint64>(size * count);
    if (!transfer->destination) {
        return size * count;
    }
    if (transfer->maxBytes >= 0 && transfer->received + length > transfer->maxBytes) {
        transfer->tooLong = true;
        return 0;
    }
    if (transfer->destination->write(data, length) != length) {
        return 0;
    }
    transfer->received += length;
    if (*transfer->report) {
        (*transfer->report)(transfer->received);
    }
    return size * count;
}

namespace {

// The caller's windows keep painting while a request waits on the server; what the user does
// meanwhile waits until the request is over.
int processPendingEvents(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return 0;
}

// Blocks of about a hundredth of the file, so that a progress display can move in whole percents.
long receiveBufferSize(qint64 expectedSize) {
    if (expectedSize <= 0) {
        return CURL_MAX_WRITE_SIZE;
    }
    return static_cast<long>(std::clamp<qint64>(expectedSize / 100, 1024, CURL_MAX_READ_SIZE));
}

QByteArray encodedPath(const QString& path) {
    QByteArrayList segments;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        segments.append(QUrl::toPercentEncoding(segment));
    }
    return segments.join('/');
}

} // namespace

FtpClient::FtpClient(const QString& server, const QString& user, const QString& password)
    : serverUrl(QStringLiteral("ftp://%1/").arg(server)), user(user.toUtf8()), password(password.toUtf8()),
      multi(curl_multi_init()), curl(curl_easy_init()) {
    if (!multi || !curl) {
        throw AppError(QStringLiteral("Não foi possível iniciar a biblioteca libcurl."));
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(handle, CURLOPT_FTPPORT, nullptr);
    // One CWD to the file's folder instead of one per folder level: fewer round trips per request.
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // RETR without asking SIZE first: some servers refuse SIZE, and the caller asks for it
    // separately when it needs it.
    curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    // One connection at a time: a new login closes the one before.
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBlock);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, processPendingEvents);
}

void FtpClient::connect(const TransferLimits& limits) {
    Transfer transfer;
    prepareRequest(QString(), transfer, limits);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 1L);
    perform(transfer);
}

qint64 FtpClient::remoteSize(const QString& path, const TransferLimits& limits) {
    Transfer transfer;
    prepareRequest(path, transfer, limits);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    const CURLcode code = run();
    // libcurl reads a refused SIZE (550) as a missing file; the download itself tells which it is.
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
        return -1;
    }
    if (code != CURLE_OK) {
        fail(transfer, code);
    }
    curl_off_t size = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size;
}

void FtpClient::download(const QString& path, QIODevice& destination, qint64 expectedSize,
                         const ProgressReport& report, const TransferLimits& limits) {
    Transfer transfer{&destination, &report, limits.maxBytes};
    prepareRequest(path, transfer, limits);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, receiveBufferSize(expectedSize));
    if (report) {
        report(0);
    }
    perform(transfer);
    if (expectedSize > 0 && transfer.received < expectedSize) {
        throw FtpError(QStringLiteral("O servidor encerrou a transferência após %1 de %2 bytes.")
                           .arg(transfer.received)
                           .arg(expectedSize),
                       true);
    }
}

void FtpClient::prepareRequest(const QString& path, Transfer& transfer, const TransferLimits& limits) {
    long timeoutMs = 0;
    if (!limits.deadline.isForever()) {
        timeoutMs = static_cast<long>(limits.deadline.remainingTime());
        if (timeoutMs <= 0) {
            throw FtpError(QStringLiteral("O servidor de atualização não respondeu a tempo."), false);
        }
    }
    CURL* handle = curl.get();
    const QByteArray url = serverUrl.toUtf8() + encodedPath(path);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_WRITE_SIZE));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs);
    // A server that stops answering or sending ends the request instead of blocking the program.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.slowSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.minimumBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.slowSeconds);
    errorText[0] = '\0';
}

// Drives the request through the multi interface with short waits. libcurl (7.88) sometimes starts
// the passive data connection without telling its wait which socket to watch, and its own wait
// then sleeps a full second; waking every millisecond keeps that from delaying a start of the
// client by a second now and then.
CURLcode FtpClient::run() {
    constexpr int longestWaitMs = 1;
    CURLMcode state = curl_multi_add_handle(multi.get(), curl.get());
    int running = 1;
    while (state == CURLM_OK && running) {
        state = curl_multi_perform(multi.get(), &running);
        if (state == CURLM_OK && running) {
            state = curl_multi_poll(multi.get(), nullptr, 0, longestWaitMs, nullptr);
        }
    }
    CURLcode code = state == CURLM_OK ? CURLE_OK : CURLE_FAILED_INIT;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl.get()) {
            code = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), curl.get());
    return code;
}

void FtpClient::perform(const Transfer& transfer) {
    const CURLcode code = run();
    if (code != CURLE_OK) {
        fail(transfer, code);
    }
}

void FtpClient::fail(const Transfer& transfer, CURLcode code) const {
    QString message;
    if (transfer.tooLong) {
        message = QStringLiteral("O arquivo enviado pelo servidor passa do limite de %1 bytes.")
                      .arg(transfer.maxBytes);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        message = QStringLiteral("O servidor de atualização não enviou os dados a tempo.");
    } else if (code == CURLE_WRITE_ERROR && transfer.destination) {
        message = transfer.destination->errorString();
    } else if (errorText[0] != '\0') {
        message = QString::fromUtf8(errorText);
    } else {
        message = QString::fromUtf8(curl_easy_strerror(code));
    }
    throw FtpError(message, code == CURLE_PARTIAL_FILE);
}
