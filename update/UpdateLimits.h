#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

// Bounds on what the update server and the archive may cost. A real update stays far below each;
// a hostile or broken server or archive meets one and ends its step as a failure.
struct UpdateLimits {
    // The version file is a few dozen bytes.
    qint64 versionFileMaxBytes = 64 * 1024;
    // The whole version check, from the login to the last fetch of the version file: every
    // start of the client waits for it.
    std::chrono::milliseconds versionCheckTime = std::chrono::seconds(15);
    // The downloaded archive, and everything it holds once unpacked.
    qint64 archiveMaxBytes = qint64(1024) * 1024 * 1024;
    int archiveMaxEntries = 10000;
    // The archive download ends when it runs slower than this for slowSeconds on end, or when
    // the server leaves a command unanswered for slowSeconds.
    long minimumBytesPerSecond = 1024;
    long slowSeconds = 60;
};

// A byte count for messages, in whole megabytes rounded up.
inline QString megabytes(qint64 bytes) {
    constexpr qint64 megabyte = 1024 * 1024;
    return QString::number((bytes + megabyte - 1) / megabyte);
}
