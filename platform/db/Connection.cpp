#include "platform/db/Connection.h"

#include "platform/base/AppError.h"
#include "platform/db/Access_p.h"
#include "platform/db/Lane_p.h"
#include "platform/db/StatusError_p.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <ibase.h>
#include <iberror.h>

#include <mutex>
#include <thread>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::IXpbBuilder;
using Firebird::ThrowStatusWrapper;

constexpr int defaultCheckInterval = 5000;
constexpr int defaultReconnectInterval = 2000;
// The client library's own bound on reaching the server, within the connection's answer bound.
constexpr int connectTimeoutSeconds = 7;
constexpr int checkPollMs = 50;

// The client library is safe to call from several threads; one connection's calls are kept in
// order by its lane.
template <class F> void callLibrary(F&& call) {
    Status status;
    try {
        call(status.get());
    } catch (const Firebird::FbException& e) {
        throw detail::errorFromStatus(e.getStatus());
    }
}

// A connection that the server does not answer, or that cannot be made again after a loss: to the
// recovery it is a lost connection like any other.
DbError lostConnection(const QString& reason) {
    return DbError(reason, {isc_network_error});
}

DbError noAnswer() {
    return lostConnection(QStringLiteral("O servidor do banco de dados não respondeu a tempo."));
}

// The user reads why in Portuguese; the client library's own words, often English, come after.
DbError toldToTheUser(const DbError& loss) {
    return DbError(
        QStringLiteral("A conexão com o servidor do banco de dados foi perdida: %1").arg(loss.message()),
        loss.codes());
}

void insertText(ThrowStatusWrapper* status, IXpbBuilder* dpb, unsigned char tag, const QString& text) {
    if (!text.isEmpty())
        dpb->insertString(status, tag, text.toUtf8().constData());
}

// Safe on any thread.
FbHandle<IAttachment> attachTo(const ConnectionParams& parameters, const QByteArray& target) {
    FbHandle<IAttachment> fresh;
    callLibrary([&](ThrowStatusWrapper* status) {
        IXpbBuilder* dpb = util()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0);
        try {
            insertText(status, dpb, isc_dpb_user_name, parameters.value("User_name"));
            insertText(status, dpb, isc_dpb_password, parameters.value("Password"));
            insertText(status, dpb, isc_dpb_lc_ctype, parameters.value("CharacterSet"));
            const QString dialect = parameters.value("SQLDialect");
            if (!dialect.isEmpty())
                dpb->insertInt(status, isc_dpb_sql_dialect, dialect.toInt());
            dpb->insertInt(status, isc_dpb_connect_timeout, connectTimeoutSeconds);
            fresh.reset(master()->getDispatcher()->attachDatabase(
                status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status)));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
    return fresh;
}

} // namespace

struct Connection::Attachment {
    FbHandle<IAttachment> handle;

    // Closes the link under whatever call runs on it, which then fails at once; safe from any
    // thread while another one is inside a call. The attachment is of no further use.
    void cut() {
        if (!handle)
            return;
        Status status;
        try {
            handle->cancelOperation(status.get(), fb_cancel_abort);
        } catch (const Firebird::FbException&) {
        }
    }
};

// One attach on a worker thread. The result goes back to the connection's thread; when the
// connection is gone by then, the new attachment is simply released.
class Connection::BackgroundAttach {
public:
    explicit BackgroundAttach(Connection* connection) : owner(connection) {}

    static void start(std::shared_ptr<BackgroundAttach> self, const ConnectionParams& parameters,
                      const QByteArray& target) {
        std::thread([self = std::move(self), parameters, target]() mutable {
            auto fresh = std::make_shared<Attachment>();
            try {
                fresh->handle = attachTo(parameters, target);
            } catch (const DbError&) {
            }
            finish(std::move(self), std::move(fresh));
        }).detach();
    }
    void abandon() {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }

private:
    static void finish(std::shared_ptr<BackgroundAttach> self, std::shared_ptr<Attachment> fresh) {
        std::lock_guard lock(self->mutex);
        if (!self->owner)
            return;
        QMetaObject::invokeMethod(
            self->owner,
            [connection = self->owner, attempt = self, fresh] {
                connection->takeOver(attempt.get(), *fresh);
            },
            Qt::QueuedConnection);
    }

    std::mutex mutex;
    Connection* owner;
};

QString ConnectionParams::value(const QString& name) const {
    for (const auto& [key, value] : items) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Connection::Connection(QObject* parent) : QObject(parent), lane(std::make_unique<detail::Lane>()) {
    checkTimer.setInterval(defaultCheckInterval);
    reconnectTimer.setInterval(defaultReconnectInterval);
    checkPoll.setInterval(checkPollMs);
    connect(&checkTimer, &QTimer::timeout, this, &Connection::check);
    connect(&reconnectTimer, &QTimer::timeout, this, &Connection::tryReconnect);
    connect(&checkPoll, &QTimer::timeout, this, &Connection::finishCheck);
}

Connection::~Connection() {
    close();
}

// The attach runs on a thread apart, which nothing can cut short: past the answer bound it is
// given up, and an attachment it makes later is released there.
std::shared_ptr<Connection::Attachment> Connection::attachWaiting() {
    ++waitingCalls;
    const auto done = qScopeGuard([this] { --waitingCalls; });
    auto fresh = std::make_shared<Attachment>();
    auto call = detail::runApart([fresh, parameters = parameters, target = connectionString().toUtf8()] {
        fresh->handle = attachTo(parameters, target);
    });
    if (!detail::await(*call, answerBound, [] { return true; }))
        throw noAnswer();
    return fresh;
}

QString Connection::connectionString() const {
    const QString database = parameters.value("Database");
    const QString server = parameters.value("Server");
    if (server.isEmpty())
        return database;
    const QString port = parameters.value("Port");
    return port.isEmpty() ? server + ":" + database : server + "/" + port + ":" + database;
}

void Connection::setCheckInterval(int milliseconds) {
    checkTimer.setInterval(milliseconds);
}

void Connection::setReconnectInterval(int milliseconds) {
    reconnectTimer.setInterval(milliseconds);
}

void Connection::open() {
    if (currentState == State::Online)
        return;
    attachment = attachWaiting();
    ++attachmentGeneration;
    currentState = State::Online;
    checkTimer.start();
}

void Connection::close() {
    checkTimer.stop();
    reconnectTimer.stop();
    checkPoll.stop();
    pendingCheck.reset();
    checkedAttachment.reset();
    if (reconnection) {
        reconnection->abandon();
        reconnection.reset();
    }
    // Closed before the detach is waited for: an operation started meanwhile by the window's
    // events finds the connection closed instead of a released attachment.
    currentState = State::Closed;
    if (const std::shared_ptr<Attachment> attached = std::exchange(attachment, nullptr)) {
        try {
            detail::Access::runOnLane(
                *this,
                [&attached](ThrowStatusWrapper* status) {
                    attached->handle->detach(status);
                    attached->handle.forget();
                },
                attached);
        } catch (const DbError&) {
            // Released without a word to the server, which ends the attachment on its own.
        }
        ++attachmentGeneration;
    }
}

// Cut first: a connection that has stopped answering would hold up whichever thread releases it.
void Connection::dropAttachment() {
    if (const std::shared_ptr<Attachment> attached = std::exchange(attachment, nullptr))
        attached->cut();
    ++attachmentGeneration;
}

void Connection::goOffline() {
    dropAttachment();
    currentState = State::Offline;
    checkTimer.stop();
    reconnectTimer.start();
}

void Connection::becomeOnline() {
    currentState = State::Online;
    reconnectTimer.stop();
    checkTimer.start();
    emit restored();
}

// After a loss any failure to attach again is the same loss still: the recovery asks about it.
void Connection::ensureOnline() {
    if (currentState == State::Closed)
        throw DbError("A conexão com o banco de dados não está aberta.");
    if (currentState != State::Offline)
        return;
    try {
        attachment = attachWaiting();
    } catch (const DbError& error) {
        throw error.connectionLost() ? error : lostConnection(error.message());
    }
    ++attachmentGeneration;
    becomeOnline();
}

void detail::Access::runOnLane(Connection& connection, const std::function<void(ThrowStatusWrapper*)>& call,
                               const Attached& attached) {
    ++connection.waitingCalls;
    const auto done = qScopeGuard([&connection] { --connection.waitingCalls; });
    const auto work = connection.lane->queue([&call] { callLibrary(call); });
    bool cut = false;
    try {
        detail::await(*work, Connection::answerBound, [&] {
            cut = true;
            attached->cut();
            return false;
        });
    } catch (const DbError&) {
        if (cut)
            throw noAnswer();
        throw;
    }
}

void detail::Access::run(Connection& connection, QObject* initiator, const Operation& operation,
                         Connection::OnLoss onLoss, const DoneCheck& alreadyDone) {
    ++connection.runDepth;
    const auto leave = qScopeGuard([&connection] { --connection.runDepth; });
    for (bool repeat = false;; repeat = true) {
        try {
            connection.ensureOnline();
            const Attached attached = connection.attachment;
            runOnLane(
                connection,
                [&](ThrowStatusWrapper* status) {
                    IAttachment* handle = attached->handle.get();
                    const bool done = repeat && alreadyDone && alreadyDone(status, handle);
                    if (!done)
                        operation(status, handle);
                },
                attached);
            return;
        } catch (const DbError& error) {
            if (!error.connectionLost())
                throw;
            connection.handleLoss(initiator, error, onLoss);
        }
    }
}

bool Connection::runInBackground(const std::function<void()>& work) {
    const unsigned startedOn = attachmentGeneration;
    ++backgroundDepth;
    const auto leave = qScopeGuard([this] { --backgroundDepth; });
    try {
        work();
        return true;
    } catch (const DbError& error) {
        if (error.connectionLost() || !connected() || attachmentGeneration != startedOn)
            return false;
        throw;
    }
}

// Returns when the operation is to be repeated; throws otherwise.
void Connection::handleLoss(QObject* initiator, const DbError& error, OnLoss onLoss) {
    const bool wasOnline = currentState == State::Online;
    goOffline();
    if (onLoss == OnLoss::Background || backgroundDepth > 0) {
        if (wasOnline)
            emit lost();
        throw error;
    }
    const RecoverAction action = recoverHandler ? recoverHandler(initiator, error) : RecoverAction::Default;
    switch (action) {
    case RecoverAction::Retry:
        return;
    case RecoverAction::OfflineAbort:
        throw SilentAbort();
    case RecoverAction::Fail:
        throw toldToTheUser(error);
    case RecoverAction::Default:
        emit lost();
        throw toldToTheUser(error);
    }
}

// The ping waits on the connection's thread; the answer is picked up by checkPoll.
void Connection::check() {
    if (currentState != State::Online || waitingCalls > 0 || pendingCheck)
        return;
    checkedAttachment = attachment;
    pendingCheck = lane->queue([attached = checkedAttachment] {
        callLibrary([&](ThrowStatusWrapper* status) { attached->handle->ping(status); });
    });
    checkDeadline = QDeadlineTimer(answerBound);
    checkCut = false;
    checkPoll.start();
}

void Connection::finishCheck() {
    if (!pendingCheck) {
        checkPoll.stop();
        return;
    }
    if (!pendingCheck->finished()) {
        if (!checkCut && checkDeadline.hasExpired()) {
            checkCut = true;
            checkedAttachment->cut();
        }
        return;
    }
    checkPoll.stop();
    const std::shared_ptr<detail::Call> answered = std::exchange(pendingCheck, nullptr);
    const std::shared_ptr<Attachment> asked = std::exchange(checkedAttachment, nullptr);
    // An operation running now meets the same link and tells of it itself; an attachment replaced
    // since is not this one.
    if (waitingCalls > 0 || asked != attachment || currentState != State::Online)
        return;
    bool lostNow = checkCut;
    try {
        answered->rethrow();
    } catch (const DbError& error) {
        lostNow = lostNow || error.connectionLost();
        if (!lostNow)
            return;
    }
    if (lostNow) {
        goOffline();
        emit lost();
        return;
    }
    emit checked();
}

void Connection::tryReconnect() {
    if (currentState != State::Offline || reconnection || waitingCalls > 0)
        return;
    reconnection = std::make_shared<BackgroundAttach>(this);
    BackgroundAttach::start(reconnection, parameters, connectionString().toUtf8());
}

void Connection::takeOver(const BackgroundAttach* attempt, Attachment& fresh) {
    if (attempt != reconnection.get())
        return;
    reconnection.reset();
    // Offline still, and no operation reconnecting by itself: otherwise the extra attachment is
    // released with the handle.
    if (currentState != State::Offline || !fresh.handle || waitingCalls > 0)
        return;
    attachment = std::make_shared<Attachment>();
    attachment->handle = std::move(fresh.handle);
    ++attachmentGeneration;
    becomeOnline();
}

} // namespace db
