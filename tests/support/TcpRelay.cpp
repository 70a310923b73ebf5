#include "TcpRelay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// A commit is the operation code and the transaction's handle, four bytes each. The traffic may
// be encrypted, but the cipher keeps the sizes, and nothing else a statement sends is this small.
constexpr qsizetype commitRequestSize = 8;

} // namespace

class RelayWorker : public QObject {
public:
    RelayWorker(const QHostAddress& address, quint16 target) : listenAddress(address), targetPort(target) {}

    quint16 listen(quint16 port) {
        server = new QTcpServer(this);
        server->listen(listenAddress, port);
        connect(server, &QTcpServer::newConnection, this, &RelayWorker::acceptAll);
        return server->serverPort();
    }

    void cut() {
        const quint16 port = server->serverPort();
        delete server;
        server = nullptr;
        listenPort = port;
        for (const auto& socket : sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        sockets.clear();
    }

    void restore() {
        if (!server)
            listen(listenPort);
    }

    void loseReplyToNextCommit() { commitReplyToLose = true; }
    int accepted() const { return acceptedCount; }

private:
    void acceptAll() {
        while (QTcpSocket* client = server->nextPendingConnection()) {
            ++acceptedCount;
            auto* upstream = new QTcpSocket(this);
            client->setParent(this);
            pipe(client, upstream, true);
            pipe(upstream, client, false);
            upstream->connectToHost(QHostAddress::LocalHost, targetPort);
            sockets << client << upstream;
        }
    }

    void pipe(QTcpSocket* from, QTcpSocket* to, bool fromClient) {
        connect(from, &QTcpSocket::readyRead, to, [this, from, to, fromClient] {
            if (to->state() != QAbstractSocket::ConnectedState)
                return;
            const QByteArray data = from->readAll();
            if (fromClient && commitReplyToLose && data.size() == commitRequestSize) {
                commitReplyToLose = false;
                cutAtNextReply = true;
            } else if (!fromClient && cutAtNextReply) {
                // The server has done the work; the client never hears of it.
                cutAtNextReply = false;
                cut();
                return;
            }
            to->write(data);
        });
        connect(to, &QTcpSocket::connected, from, [from, to] { to->write(from->readAll()); });
        connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    }

    QHostAddress listenAddress;
    quint16 targetPort;
    quint16 listenPort = 0;
    int acceptedCount = 0;
    bool commitReplyToLose = false;
    bool cutAtNextReply = false;
    QTcpServer* server = nullptr;
    QList<QPointer<QTcpSocket>> sockets;
};

TcpRelay::TcpRelay(quint16 targetPort) : TcpRelay(QHostAddress::LocalHost, 0, targetPort) {}

TcpRelay::TcpRelay(const QHostAddress& listenAddress, quint16 port, quint16 targetPort)
    : thread(std::make_unique<QThread>()), worker(new RelayWorker(listenAddress, targetPort)) {
    worker->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    QMetaObject::invokeMethod(
        worker, [this, port] { return worker->listen(port); }, Qt::BlockingQueuedConnection, &listenPort);
}

TcpRelay::~TcpRelay() {
    thread->quit();
    thread->wait();
}

void TcpRelay::cut() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->cut(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::restore() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->restore(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::loseReplyToNextCommit() {
    QMetaObject::invokeMethod(
        worker, [this] { worker->loseReplyToNextCommit(); }, Qt::BlockingQueuedConnection);
}

int TcpRelay::accepted() const {
    int count = 0;
    QMetaObject::invokeMethod(
        worker, [this] { return worker->accepted(); }, Qt::BlockingQueuedConnection, &count);
    return count;
}
