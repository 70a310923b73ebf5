#include "platform/os/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace {

constexpr char service[] = "org.freedesktop.Notifications";
constexpr char objectPath[] = "/org/freedesktop/Notifications";
constexpr char interface[] = "org.freedesktop.Notifications";

constexpr char appName[] = "Quolla Messenger";
constexpr char desktopEntry[] = "QuollaMessenger";
constexpr uchar normalUrgency = 1;
constexpr int serverDefaultExpiry = -1;

// A server that never answers holds back the next notification of the same key no longer
// than this; other keys are not held back at all.
constexpr int replyTimeoutMs = 5000;

// Servers run the "default" action on a click on the notification and usually show no button
// for it, so the same action is offered once more as a button.
QStringList actions() {
    return {"default", "Abrir", "open", "Abrir"};
}

QVariantMap hints() {
    return {{"desktop-entry", QString(desktopEntry)}, {"urgency", QVariant::fromValue(normalUrgency)}};
}

QDBusMessage notifyCall(uint replacesId, const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, "Notify");
    call << QString(appName) << replacesId << QString() << summary << body << actions() << hints()
         << serverDefaultExpiry;
    return call;
}

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), bus(connection) {
    bus.connect(service, objectPath, interface, "ActionInvoked", this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, objectPath, interface, "NotificationClosed", this,
                SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::show(const QString& key, const QString& summary, const QString& body) {
    KeyState& state = stateByKey[key];
    // Until the server has answered, the id to replace is unknown: only the latest text waits.
    if (state.awaitingReply) {
        state.queued = Text{summary, body};
        return;
    }
    send(key, Text{summary, body});
}

void DesktopNotifications::send(const QString& key, const Text& text) {
    KeyState& state = stateByKey[key];
    state.awaitingReply = true;
    const QDBusPendingCall call =
        bus.asyncCall(notifyCall(state.serverId, text.summary, text.body), replyTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* finished) { onNotifyFinished(key, finished); });
}

void DesktopNotifications::onNotifyFinished(const QString& key, QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    KeyState& state = stateByKey[key];
    state.awaitingReply = false;
    if (reply.isValid())
        remember(key, reply.value());
    if (const std::optional<Text> next = std::exchange(state.queued, std::nullopt))
        send(key, *next);
}

void DesktopNotifications::remember(const QString& key, uint serverId) {
    uint& known = stateByKey[key].serverId;
    if (known != serverId)
        keyByServerId.remove(known);
    known = serverId;
    keyByServerId.insert(serverId, key);
}

void DesktopNotifications::onActionInvoked(uint id, const QString&) {
    const auto found = keyByServerId.constFind(id);
    if (found != keyByServerId.cend())
        emit activated(*found);
}

void DesktopNotifications::onNotificationClosed(uint id, uint) {
    const auto found = keyByServerId.find(id);
    if (found == keyByServerId.end())
        return;
    stateByKey[*found].serverId = 0;
    keyByServerId.erase(found);
}
