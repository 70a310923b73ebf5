#pragma once

#include <QString>
#include <QStringList>

// The files of the program folder that the client, the launcher and the update share.
namespace programfiles {

inline const QString client = QStringLiteral("QuollaMessenger.exe");
inline const QString launcher = QStringLiteral("QuollaMessengerAt.exe");
// The launcher's settings file, beside the programs.
inline const QString launcherSettings = QStringLiteral("QuollaMessenger.ini");

inline const QStringList programs{client, launcher};

} // namespace programfiles
