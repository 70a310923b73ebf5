#pragma once

#include "platform/db/DbError.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>
#include <memory>

namespace db {

namespace detail {
class Access;
}

// What to do with an operation that failed because the connection was lost.
enum class RecoverAction {
    Default,      // treat the connection as lost: notify, close, let the failure through
    OfflineAbort, // take the connection offline and end the operation silently
    Retry,        // reconnect and repeat the operation
    Fail,         // close the connection and let the failure through
};

class ConnectionParams {
public:
    void clear() { items.clear(); }
    void add(const QString& name, const QString& value) { items.append({name, value}); }
    QString value(const QString& name) const;
    const QList<QPair<QString, QString>>& all() const { return items; }

private:
    QList<QPair<QString, QString>> items;
};

// One attachment to a Firebird database with recovery from a lost connection.
//
// Every operation runs through detail::Access::run (this folder's own code): when the
// server or the network drops the connection, the recover handler decides between retrying,
// going offline and failing. While the connection is offline the connection tries to come
// back on its own, attaching on a worker thread so an unanswering server never holds up the
// caller's thread, and it checks an open connection on its own schedule, since a dead link is
// otherwise only noticed at the next statement.
class Connection : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Online, Offline };
    // How an operation handles a lost connection: ask the recover handler, or only note the
    // loss and leave the reconnection to the background attempts.
    enum class OnLoss { Ask, Background };
    using RecoverHandler = std::function<RecoverAction(QObject* initiator, const DbError& error)>;

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    ConnectionParams& params() { return parameters; }
    const ConnectionParams& params() const { return parameters; }
    // "host/port:database" as the client library expects it.
    QString connectionString() const;

    void open();
    void close();
    State state() const { return currentState; }
    bool connected() const { return currentState == State::Online; }
    // Grows every time a new attachment is made; handles of an older one are dead.
    unsigned generation() const { return attachmentGeneration; }

    void setRecoverHandler(RecoverHandler handler) { recoverHandler = std::move(handler); }
    void setCheckInterval(int milliseconds);
    void setReconnectInterval(int milliseconds);

    // True while an operation runs, including the recovery question it may be waiting on.
    bool busy() const { return runDepth > 0; }
    // Asks the server whether the connection still stands.
    void check();

signals:
    void lost();
    void restored();
    // Emitted after every scheduled check of a working connection.
    void checked();

private:
    friend class detail::Access;
    class BackgroundAttach;
    // The client library's handle of the attachment.
    struct Attachment;

    void attach();
    void ensureOnline();
    void dropAttachment();
    void goOffline();
    void handleLoss(QObject* initiator, const DbError& error, OnLoss onLoss);
    void tryReconnect();
    void takeOver(const BackgroundAttach* attempt, Attachment& fresh);
    void becomeOnline();

    ConnectionParams parameters;
    std::unique_ptr<Attachment> attachment;
    State currentState = State::Closed;
    unsigned attachmentGeneration = 0;
    RecoverHandler recoverHandler;
    int runDepth = 0;
    // The attach running on a worker thread while the connection is offline, if any.
    std::shared_ptr<BackgroundAttach> reconnection;
    QTimer checkTimer;
    QTimer reconnectTimer;
};

} // namespace db
