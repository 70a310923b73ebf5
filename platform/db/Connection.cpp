#include "platform/db/Connection.h"

#include "platform/base/AppError.h"
#include "platform/db/Access_p.h"
#include "platform/db/StatusError_p.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <ibase.h>

#include <mutex>
#include <thread>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::IXpbBuilder;
using Firebird::ThrowStatusWrapper;

constexpr int defaultCheckInterval = 5000;
constexpr int defaultReconnectInterval = 2000;
// A server that does not answer must not freeze the window for long.
constexpr int connectTimeoutSeconds = 10;

template <class F> void callLibrary(F&& call) {
    std::lock_guard lock(apiMutex());
    Status status;
    try {
        call(status.get());
    } catch (const Firebird::FbException& e) {
        throw detail::errorFromStatus(e.getStatus());
    }
}

void insertText(ThrowStatusWrapper* status, IXpbBuilder* dpb, unsigned char tag, const QString& text) {
    if (!text.isEmpty())
        dpb->insertString(status, tag, text.toUtf8().constData());
}

// Safe on any thread: every call into the client library takes the library lock.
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

Connection::Connection(QObject* parent) : QObject(parent), attachment(std::make_unique<Attachment>()) {
    checkTimer.setInterval(defaultCheckInterval);
    reconnectTimer.setInterval(defaultReconnectInterval);
    connect(&checkTimer, &QTimer::timeout, this, &Connection::check);
    connect(&reconnectTimer, &QTimer::timeout, this, &Connection::tryReconnect);
}

Connection::~Connection() {
    close();
}

void Connection::attach() {
    attachment->handle = attachTo(parameters, connectionString().toUtf8());
    ++attachmentGeneration;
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
    attach();
    currentState = State::Online;
    checkTimer.start();
}

void Connection::close() {
    checkTimer.stop();
    reconnectTimer.stop();
    if (reconnection) {
        reconnection->abandon();
        reconnection.reset();
    }
    if (attachment->handle) {
        try {
            callLibrary([&](ThrowStatusWrapper* status) { attachment->handle->detach(status); });
            attachment->handle.forget();
        } catch (const DbError&) {
            attachment->handle.reset();
        }
        ++attachmentGeneration;
    }
    currentState = State::Closed;
}

void Connection::dropAttachment() {
    attachment->handle.reset();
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

void Connection::ensureOnline() {
    if (currentState == State::Closed)
        throw DbError("A conexão com o banco de dados não está aberta.");
    if (currentState == State::Offline) {
        attach();
        becomeOnline();
    }
}

void detail::Access::run(Connection& connection, QObject* initiator, const Operation& operation,
                         Connection::OnLoss onLoss, const DoneCheck& alreadyDone) {
    ++connection.runDepth;
    const auto leave = qScopeGuard([&connection] { --connection.runDepth; });
    for (bool repeat = false;; repeat = true) {
        try {
            connection.ensureOnline();
            bool done = false;
            callLibrary([&](ThrowStatusWrapper* status) {
                FbHandle<IAttachment>& attachment = connection.attachment->handle;
                done = repeat && alreadyDone && alreadyDone(status, attachment.get());
                if (!done)
                    operation(status, attachment.get());
            });
            return;
        } catch (const DbError& error) {
            if (!error.connectionLost())
                throw;
            connection.handleLoss(initiator, error, onLoss);
        }
    }
}

// Returns when the operation is to be repeated; throws otherwise.
void Connection::handleLoss(QObject* initiator, const DbError& error, OnLoss onLoss) {
    const bool wasOnline = currentState == State::Online;
    goOffline();
    if (onLoss == OnLoss::Background) {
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
        throw error;
    case RecoverAction::Default:
        emit lost();
        throw error;
    }
}

void Connection::check() {
    if (currentState != State::Online)
        return;
    try {
        detail::Access::run(
            *this, this, [](ThrowStatusWrapper* status, IAttachment* att) { att->ping(status); },
            OnLoss::Background);
    } catch (const DbError&) {
        return;
    }
    emit checked();
}

void Connection::tryReconnect() {
    if (currentState != State::Offline || reconnection)
        return;
    reconnection = std::make_shared<BackgroundAttach>(this);
    BackgroundAttach::start(reconnection, parameters, connectionString().toUtf8());
}

void Connection::takeOver(const BackgroundAttach* attempt, Attachment& fresh) {
    if (attempt != reconnection.get())
        return;
    reconnection.reset();
    // Offline still: an operation may have reconnected by itself in the meantime, or the
    // connection was closed; then the extra attachment is released with the handle.
    if (currentState != State::Offline || !fresh.handle)
        return;
    attachment->handle = std::move(fresh.handle);
    ++attachmentGeneration;
    becomeOnline();
}

} // namespace db
