#pragma once

#include "common/AppError.h"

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

// An FTP session over one libcurl easy handle that lives as long as this object, so the
// control connection stays open between requests. Passive mode, binary transfers, no proxy.
// While a request blocks, the caller's pending events are processed.
class FtpClient {
public:
    using ProgressReport = std::function<void(qint64 bytesReceived)>;

    // server: "host" or "host:port"; paths given to the requests are relative to the login folder.
    FtpClient(const QString& server, const QString& user, const QString& password);
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in on a new connection; the previous connection, if any, is closed. Throws FtpError.
    void connect();
    // The size the server reports for a file, -1 when it reports none. Throws FtpError.
    qint64 remoteSize(const QString& path);
    // Writes the whole file to destination. report receives 0 first, then the count after every
    // block received. Throws FtpError.
    void download(const QString& path, QIODevice& destination, qint64 expectedSize,
                  const ProgressReport& report);

private:
    struct CurlCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };

    struct Transfer;

    static size_t writeBlock(char* data, size_t size, size_t count, void* transfer);
    void prepareRequest(const QString& path, Transfer& transfer);
    void perform(const Transfer& transfer);

    QString serverUrl;
    QByteArray user;
    QByteArray password;
    std::unique_ptr<CURL, CurlCleanup> curl;
    char errorText[CURL_ERROR_SIZE] = {};
};
