#pragma once

#include "platform/db/DbError.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace db {

namespace detail {
class Access;
class Call;
class Lane;
} // namespace detail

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
// Every operation runs through detail::Access::run (this folder's own code), on a thread of the
// connection's own: the caller waits for it, and the window's thread keeps painting meanwhile
// without taking user input (see detail::await). An operation that gets no answer within
// answerBound counts as a lost connection, as a refused or broken one does: a link that went
// silent refuses nothing. When the connection is lost, the recover handler decides between
// retrying, going offline and failing. While the connection is offline it tries to come back on
// its own, attaching on a thread apart, and it checks an open connection on its own schedule,
// since a dead link is otherwise only noticed at the next statement; neither holds up the caller.
class Connection : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Online, Offline };
    // How an operation handles a lost connection: ask the recover handler, or only note the
    // loss and leave the reconnection to the background attempts.
    enum class OnLoss { Ask, Background };
    using RecoverHandler = std::function<RecoverAction(QObject* initiator, const DbError& error)>;

    // How long an operation, an attach or a check may go without an answer.
    static constexpr std::chrono::milliseconds answerBound{8000};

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
    bool busy() const { return runDepth > 0 || waitingCalls > 0; }
    // How many statements this connection has sent to the server (a repeat after a reconnection
    // counts again): the benchmarks and tests count what an operation costs.
    quint64 statementsRun() const { return statementCount.load(); }

    // Runs work the user did not start: a lost connection asks nothing and only goes offline. When
    // the connection drops under it (a statement finds the link gone, or a write's transaction died
    // with an attachment already replaced) it returns false instead of failing, for the catch-up
    // after the reconnection to redo; any other failure goes on.
    bool runInBackground(const std::function<void()>& work);
    // Asks the server whether the connection still stands, without waiting for the answer: a
    // connection found lost goes offline and says so with lost().
    void check();

signals:
    void lost();
    void restored();
    // Emitted after every scheduled check of a working connection.
    void checked();

private:
    friend class detail::Access;
    class BackgroundAttach;
    // The client library's handle of the attachment, shared with the calls that use it.
    struct Attachment;

    std::shared_ptr<Attachment> attachWaiting();
    void ensureOnline();
    void dropAttachment();
    void goOffline();
    void handleLoss(QObject* initiator, const DbError& error, OnLoss onLoss);
    void finishCheck();
    void tryReconnect();
    void takeOver(const BackgroundAttach* attempt, Attachment& fresh);
    void becomeOnline();

    // First, so that it ends last: the calls still queued on it may hold an attachment.
    std::unique_ptr<detail::Lane> lane;
    ConnectionParams parameters;
    std::shared_ptr<Attachment> attachment;
    State currentState = State::Closed;
    unsigned attachmentGeneration = 0;
    RecoverHandler recoverHandler;
    int runDepth = 0;
    // Operations waiting for the connection's thread or for an attach: the attachment they use must
    // not change under them. (A recovery question, by contrast, lets a reconnection through.)
    int waitingCalls = 0;
    int backgroundDepth = 0;
    // The attach running on a thread apart while the connection is offline, if any.
    std::shared_ptr<BackgroundAttach> reconnection;
    QTimer checkTimer;
    QTimer reconnectTimer;
    // The check waiting on the connection's thread, if any, and the attachment it asks about.
    std::shared_ptr<detail::Call> pendingCheck;
    std::shared_ptr<Attachment> checkedAttachment;
    QDeadlineTimer checkDeadline;
    bool checkCut = false;
    QTimer checkPoll;
    // Counted on the connection's thread, read on the caller's.
    std::atomic<quint64> statementCount{0};
};

} // namespace db
