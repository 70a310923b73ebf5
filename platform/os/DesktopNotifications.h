#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through the notification server of a D-Bus session
// (org.freedesktop.Notifications). Each notification is shown under a key, and showing again
// under the same key replaces the one on screen instead of adding another. Without a
// notification server nothing is shown and nothing fails.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    void show(const QString& key, const QString& summary, const QString& body);

signals:
    // The user clicked the notification shown under key, or one of its buttons.
    void activated(const QString& key);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Text {
        QString summary;
        QString body;
    };
    struct KeyState {
        uint serverId = 0;
        bool awaitingReply = false;
        std::optional<Text> queued;
    };

    void send(const QString& key, const Text& text);
    void onNotifyFinished(const QString& key, QDBusPendingCallWatcher* watcher);
    void remember(const QString& key, uint serverId);

    QDBusConnection bus;
    QHash<QString, KeyState> stateByKey;
    QHash<uint, QString> keyByServerId;
};
