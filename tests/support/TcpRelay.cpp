/*
 * Relays TCP between a test client and a local server through a worker that lives on a thread of
 * its own. The constructor starts the thread and blocks until the worker listens. Every call but
 * port() then runs the matching worker method on that thread and waits for it, so its effect holds
 * once the call returns. The worker pairs each accepted client with an upstream socket to
 * targetPort and moves bytes between them unless it is silenced or cut. Its flags are touched only
 * on the worker thread.
 */
#include "TcpRelay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <vector>

namespace {

// A commit is the operation code and the transaction's handle, four bytes each. The traffic may
// be encrypted, but the cipher keeps the sizes, and nothing else a statement sends is this small.
constexpr qsizetype commitRequestSize = 8;

} // namespace

// This object does all the socket work. Its sockets are its children, so they are created, used
// and deleted on the relay's thread.
class RelayWorker : public QObject {
public:
    RelayWorker(const QHostAddress& address, quint16 target) : listenAddress(address), targetPort(target) {}

    // Port 0 lets the system pick a free port; the port actually bound is returned to the caller.
    quint16 listen(quint16 port) {
        server = new QTcpServer(this);
        server->listen(listenAddress, port);
        connect(server, &QTcpServer::newConnection, this, &RelayWorker::acceptAll);
        return server->serverPort();
    }

    void cut() {
        // The port is kept so that restore() can listen on the same port after the server object
        // is gone.
        const quint16 port = server->serverPort();
        delete server;
        server = nullptr;
        listenPort = port;
        // The QPointer entries are null for sockets already deleted, and those are skipped.
        for (const auto& socket : sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        sockets.clear();
        // Clearing pairs means that restore() after cut() only reopens the listener; the dropped
        // connections are not revived.
        pairs.clear();
    }

    void restore() {
        if (!server)
            listen(listenPort);
        silent = false;
        // After silence(), the bytes that waited unread in each socket are pushed on now in both
        // directions, since no readyRead will come for them again.
        for (const Pair& pair : pairs) {
            if (pair.client && pair.upstream) {
                forward(pair.client, pair.upstream, true);
                forward(pair.upstream, pair.client, false);
            }
        }
    }

    void silence() { silent = true; }

    void loseReplyToNextCommit() { commitReplyToLose = true; }
    int accepted() const { return acceptedCount; }

private:
    void acceptAll() {
        while (QTcpSocket* client = server->nextPendingConnection()) {
            ++acceptedCount;
            // The upstream socket is the worker's child, and the client is reparented to it, so
            // both end with the worker.
            auto* upstream = new QTcpSocket(this);
            client->setParent(this);
            // The pipes are wired before connectToHost(), so client bytes that arrive while
            // upstream is still connecting wait in the client socket and are flushed by the
            // connected handler.
            pipe(client, upstream, true);
            pipe(upstream, client, false);
            upstream->connectToHost(QHostAddress::LocalHost, targetPort);
            sockets << client << upstream;
            pairs.push_back({client, upstream});
        }
    }

    void pipe(QTcpSocket* from, QTcpSocket* to, bool fromClient) {
        connect(from, &QTcpSocket::readyRead, to,
                [this, from, to, fromClient] { forward(from, to, fromClient); });
        // When the destination connects, everything already buffered in the source is sent, unless
        // the link is silent.
        connect(to, &QTcpSocket::connected, from, [this, from, to] {
            if (!silent)
                to->write(from->readAll());
        });
        // Either side closing makes the relay close the other side.
        connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    }

    // While silent the bytes stay where they are, as on a link whose packets vanish: nothing is
    // refused and nothing arrives until the link comes back.
    void forward(QTcpSocket* from, QTcpSocket* to, bool fromClient) {
        // Returning without reading leaves the data in the source socket, which is what lets
        // restore() deliver it later.
        if (silent || to->state() != QAbstractSocket::ConnectedState || from->bytesAvailable() == 0)
            return;
        const QByteArray data = from->readAll();
        // The first 8-byte client write after loseReplyToNextCommit() is taken as the commit. It
        // is still forwarded, and the server's next reply is marked to be dropped.
        if (fromClient && commitReplyToLose && data.size() == commitRequestSize) {
            commitReplyToLose = false;
            cutAtNextReply = true;
        } else if (!fromClient && cutAtNextReply) {
            // The server has done the work; the client never hears of it.
            cutAtNextReply = false;
            // The reply in data is never written to the client, and every connection is dropped
            // along with the listener.
            cut();
            return;
        }
        to->write(data);
    }

    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    QHostAddress listenAddress;
    quint16 targetPort;
    quint16 listenPort = 0;
    int acceptedCount = 0;
    bool commitReplyToLose = false;
    bool cutAtNextReply = false;
    bool silent = false;
    QTcpServer* server = nullptr;
    std::vector<Pair> pairs;
    QList<QPointer<QTcpSocket>> sockets;
};

// Delegates with port 0, so the relay listens on localhost at a free port that port() reports.
TcpRelay::TcpRelay(quint16 targetPort) : TcpRelay(QHostAddress::LocalHost, 0, targetPort) {}

TcpRelay::TcpRelay(const QHostAddress& listenAddress, quint16 port, quint16 targetPort)
    : thread(std::make_unique<QThread>()), worker(new RelayWorker(listenAddress, targetPort)) {
    worker->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    // The blocking connection waits for listen() to run on the worker thread and stores its return
    // value in listenPort, so port() is valid once the constructor returns.
    QMetaObject::invokeMethod(
        worker, [this, port] { return worker->listen(port); }, Qt::BlockingQueuedConnection, &listenPort);
}

TcpRelay::~TcpRelay() {
    // Waiting for the thread to end before the unique_ptr destroys it keeps the QThread from being
    // destroyed while it runs.
    thread->quit();
    thread->wait();
}

void TcpRelay::cut() {
    // Blocking calls mean that cut() has taken effect before the test goes on to its next step.
    QMetaObject::invokeMethod(
        worker, [this] { worker->cut(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::restore() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->restore(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::silence() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->silence(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::loseReplyToNextCommit() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->loseReplyToNextCommit(); }, Qt::BlockingQueuedConnection);
}

int TcpRelay::accepted() const {
    int count = 0;
    // The count is read on the worker thread, where acceptAll() changes it, and is copied back
    // through the return value.
    QMetaObject::invokeMethod(
        worker, [this] { return worker->accepted(); }, Qt::BlockingQueuedConnection, &count);
    return count;
}
