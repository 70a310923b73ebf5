#include "platform/db/Connection.h"

#include "common/AppError.h"

#include <ibase.h>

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
        throw DbError::fromStatus(e.getStatus());
    }
}

void insertText(ThrowStatusWrapper* status, IXpbBuilder* dpb, unsigned char tag, const QString& text) {
    if (!text.isEmpty())
        dpb->insertString(status, tag, text.toUtf8().constData());
}

} // namespace

QString ConnectionParams::value(const QString& name) const {
    for (const auto& [key, value] : items) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Connection::Connection(QObject* parent) : QObject(parent) {
    checkTimer.setInterval(defaultCheckInterval);
    reconnectTimer.setInterval(defaultReconnectInterval);
    connect(&checkTimer, &QTimer::timeout, this, &Connection::check);
    connect(&reconnectTimer, &QTimer::timeout, this, &Connection::tryReconnect);
}

Connection::~Connection() {
    close();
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

void Connection::attach() {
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
            const QByteArray target = connectionString().toUtf8();
            fresh.reset(master()->getDispatcher()->attachDatabase(
                status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status)));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
    attachment = std::move(fresh);
    ++attachmentGeneration;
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
    if (attachment) {
        try {
            callLibrary([&](ThrowStatusWrapper* status) { attachment->detach(status); });
            attachment.forget();
        } catch (const DbError&) {
            attachment.reset();
        }
        ++attachmentGeneration;
    }
    currentState = State::Closed;
}

void Connection::dropAttachment() {
    attachment.reset();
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

void Connection::run(QObject* initiator, const Operation& operation, OnLoss onLoss) {
    for (;;) {
        try {
            ensureOnline();
            callLibrary([&](ThrowStatusWrapper* status) { operation(status, attachment.get()); });
            return;
        } catch (const DbError& error) {
            if (!error.connectionLost())
                throw;
            handleLoss(initiator, error, onLoss);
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
        run(
            this, [](ThrowStatusWrapper* status, IAttachment* att) { att->ping(status); },
            OnLoss::Background);
    } catch (const DbError&) {
        return;
    }
    emit checked();
}

void Connection::tryReconnect() {
    if (currentState != State::Offline)
        return;
    try {
        attach();
    } catch (const DbError&) {
        return;
    }
    becomeOnline();
}

} // namespace db
