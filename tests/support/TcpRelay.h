#pragma once

#include <QHostAddress>
#include <QtGlobal>

#include <memory>

class QThread;
class RelayWorker;

// A TCP relay on 127.0.0.1 between a client and a server, running on a thread of its own
// so it keeps forwarding while the test's thread blocks in a call. cut() drops every
// relayed connection and refuses new ones, as a broken network does; silence() keeps every
// connection open and accepts new ones but carries nothing, as a link whose packets vanish does;
// restore() heals either.
class TcpRelay {
public:
    explicit TcpRelay(quint16 targetPort);
    // Listens on the given address and port (a fixed one, so a client that reaches a second port
    // of the server by the host it first used, as Firebird's event channel does, is relayed too).
    TcpRelay(const QHostAddress& listenAddress, quint16 listenPort, quint16 targetPort);
    ~TcpRelay();

    quint16 port() const { return listenPort; }
    void cut();
    void silence();
    void restore();
    // Forwards the next commit to the server, then drops the server's reply and cuts the link:
    // the server has committed and the client never learns it.
    void loseReplyToNextCommit();
    // How many client connections the relay has accepted so far.
    int accepted() const;

private:
    std::unique_ptr<QThread> thread;
    RelayWorker* worker = nullptr;
    quint16 listenPort = 0;
};
