#pragma once

#include "platform/base/AppError.h"

#include <QDeadlineTimer>
#include <QString>
#include <curl/curl.h>
#include <functional>
#include <memory>

class QIODevice;

class FtpError : public AppError {
public:
    FtpError(const QString& message, bool endedEarly) : AppError(message), endedEarly(endedEarly) {}
    // The server closed the data connection before it had sent the size it announced.
    bool closedBeforeEnd() const { return endedEarly; }

private:
    bool endedEarly;
};

// What one request may cost before it is given up.
struct TransferLimits {
    // The request ends when this expires, wherever it is.
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    // A body longer than this ends the download; -1: no bound.
    qint64 maxBytes = -1;
    // A transfer slower than minimumBytesPerSecond for slowSeconds on end, or a server that
    // leaves a command unanswered for slowSeconds, ends the request.
    long minimumBytesPerSecond = 1;
    long slowSeconds = 60;
};

// An FTP session over one libcurl easy handle that lives as long as this object, so the
// control connection stays open between requests. Passive mode, binary transfers, no proxy.
// While a request blocks, the caller's pending events other than user input are processed.
class FtpClient {
public:
    using ProgressReport = std::function<void(qint64 bytesReceived)>;

    // server: "host" or "host:port"; paths given to the requests are relative to the login folder.
    FtpClient(const QString& server, const QString& user, const QString& password);
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in on a new connection; the previous connection, if any, is closed. Throws FtpError.
    void connect(const TransferLimits& limits = {});
    // The size the server reports for a file, -1 when it reports none (a server may refuse the
    // size query even for a file that exists). Throws FtpError.
    qint64 remoteSize(const QString& path, const TransferLimits& limits = {});
    // Writes the whole file to destination, whether or not its size is known beforehand
    // (expectedSize -1). report receives 0 first, then the count after every block received.
    // Fewer bytes than expectedSize is an error whose closedBeforeEnd() is true. Throws FtpError.
    void download(const QString& path, QIODevice& destination, qint64 expectedSize,
                  const ProgressReport& report, const TransferLimits& limits = {});

private:
    struct CurlCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    struct Transfer;

    static size_t writeBlock(char* data, size_t size, size_t count, void* transfer);
    void prepareRequest(const QString& path, Transfer& transfer, const TransferLimits& limits);
    CURLcode run();
    void perform(const Transfer& transfer);
    [[noreturn]] void fail(const Transfer& transfer, CURLcode code) const;

    QString serverUrl;
    QByteArray user;
    QByteArray password;
    // Keeps the connection between requests.
    std::unique_ptr<CURLM, MultiCleanup> multi;
    std::unique_ptr<CURL, CurlCleanup> curl;
    char errorText[CURL_ERROR_SIZE] = {};
};
