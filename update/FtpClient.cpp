#include "update/FtpClient.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>
#include <QUrl>
#include <algorithm>

struct FtpClient::Transfer {
    QIODevice* destination = nullptr;
    const ProgressReport* report = nullptr;
    qint64 received = 0;
};

// Requests without a body (login, size) have no destination; whatever the server sends is dropped.
size_t FtpClient::writeBlock(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const auto length = static_cast<qint64>(size * count);
    if (!transfer->destination) {
        return size * count;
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

int processPendingEvents(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents();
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
      curl(curl_easy_init()) {
    if (!curl) {
        throw AppError(QStringLiteral("Não foi possível iniciar a biblioteca libcurl."));
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(handle, CURLOPT_FTPPORT, nullptr);
    // One connection at a time: a new login closes the one before.
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    // A server that stops answering ends the request instead of blocking the program for good.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBlock);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, processPendingEvents);
}

void FtpClient::connect() {
    Transfer transfer;
    prepareRequest(QString(), transfer);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 1L);
    perform(transfer);
}

qint64 FtpClient::remoteSize(const QString& path) {
    Transfer transfer;
    prepareRequest(path, transfer);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    perform(transfer);
    curl_off_t size = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size;
}

void FtpClient::download(const QString& path, QIODevice& destination, qint64 expectedSize,
                         const ProgressReport& report) {
    Transfer transfer{&destination, &report};
    prepareRequest(path, transfer);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, receiveBufferSize(expectedSize));
    if (report) {
        report(0);
    }
    perform(transfer);
}

void FtpClient::prepareRequest(const QString& path, Transfer& transfer) {
    CURL* handle = curl.get();
    const QByteArray url = serverUrl.toUtf8() + encodedPath(path);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_WRITE_SIZE));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    errorText[0] = '\0';
}

void FtpClient::perform(const Transfer& transfer) {
    const CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_OK) {
        return;
    }
    QString message;
    if (code == CURLE_WRITE_ERROR && transfer.destination) {
        message = transfer.destination->errorString();
    } else if (errorText[0] != '\0') {
        message = QString::fromUtf8(errorText);
    } else {
        message = QString::fromUtf8(curl_easy_strerror(code));
    }
    throw FtpError(message, code == CURLE_PARTIAL_FILE);
}
