#include "TcpRelay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class RelayWorker : public QObject {
public:
    explicit RelayWorker(quint16 target) : targetPort(target) {}

    quint16 listen(quint16 port) {
        server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, port);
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

private:
    void acceptAll() {
        while (QTcpSocket* client = server->nextPendingConnection()) {
            auto* upstream = new QTcpSocket(this);
            client->setParent(this);
            pipe(client, upstream);
            pipe(upstream, client);
            upstream->connectToHost(QHostAddress::LocalHost, targetPort);
            sockets << client << upstream;
        }
    }

    static void pipe(QTcpSocket* from, QTcpSocket* to) {
        connect(from, &QTcpSocket::readyRead, to, [from, to] {
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        });
        connect(to, &QTcpSocket::connected, from, [from, to] { to->write(from->readAll()); });
        connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    }

    quint16 targetPort;
    quint16 listenPort = 0;
    QTcpServer* server = nullptr;
    QList<QPointer<QTcpSocket>> sockets;
};

TcpRelay::TcpRelay(quint16 targetPort)
    : thread(std::make_unique<QThread>()), worker(new RelayWorker(targetPort)) {
    worker->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    QMetaObject::invokeMethod(
        worker, [this] { return worker->listen(0); }, Qt::BlockingQueuedConnection, &listenPort);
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
