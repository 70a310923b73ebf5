// The longest stall of the calling (user-interface) thread while the connection is down and
// the data module keeps trying to come back, with the real reconnection interval:
//   - against a server that accepts connections but never answers (a listener that never
//     accepts: the kernel completes the handshake and nothing replies);
//   - against a dropped link (a relay that closes every connection and refuses new ones).
// Then a contact click and a send made into a 30 s outage, silent (the relay carries nothing) and
// refusing: the longest stall of the thread from the action to its end, and how long the recovery
// question took to come (it stays open for the rest of the outage, and the answer is to wait).
// Runs against the private server on 127.0.0.1 (QUOLLA_FB_PORT, default 3155).
#include "client/TabsF.h"
#include "client/TabsTables.h"
#include "support/TcpRelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int outageMs = 15000;
constexpr int tickMs = 10;

int serverPort() {
    const int port = qEnvironmentVariableIntValue("QUOLLA_FB_PORT");
    return port > 0 ? port : 3155;
}

// Listens on a free port of 127.0.0.1 and never accepts.
class SilentServer {
public:
    SilentServer() : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 64);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() { ::close(fd); }
    int port() const { return listenPort; }

private:
    int fd;
    int listenPort = 0;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

struct Stalls {
    qint64 longestMs = 0;
    int over100Ms = 0;
};

// Records the gaps between the ticks of a 10 ms timer on this thread for as long as it lives.
class StallWatch {
public:
    StallWatch() {
        sinceTick.start();
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 gap = sinceTick.restart() - tickMs;
            stalls.longestMs = std::max(stalls.longestMs, gap);
            if (gap > 100)
                ++stalls.over100Ms;
        });
        tick.start(tickMs);
    }
    // The gap still running counts too: a thread held up to now has not ticked yet.
    Stalls seen() const {
        Stalls now = stalls;
        now.longestMs = std::max(now.longestMs, sinceTick.elapsed() - tickMs);
        return now;
    }

private:
    QTimer tick;
    QElapsedTimer sinceTick;
    Stalls stalls;
};

void runEventsFor(int durationMs) {
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for the given time and records the gaps between ticks.
Stalls measureStalls(int durationMs) {
    const StallWatch watch;
    runEventsFor(durationMs);
    return watch.seen();
}

void outage(const char* name, bool silentServer) {
    TcpRelay relay{quint16(serverPort())};
    SilentServer silent;
    TTabs tabs;
    tabs.configureConnection("127.0.0.1", relay.port());
    tablesOf(tabs).ConQuolla.setCheckInterval(200);
    tablesOf(tabs).ConQuolla.open();

    relay.cut();
    if (!waitFor([&] { return tablesOf(tabs).ConQuolla.state() == db::Connection::State::Offline; }, 10000)) {
        std::printf("%-34s the loss was not noticed\n", name);
        return;
    }
    if (silentServer)
        tabs.configureConnection("127.0.0.1", silent.port());
    const Stalls stalls = measureStalls(outageMs);
    std::printf("%-34s outage %d s: longest UI stall %lld ms, stalls over 100 ms: %d\n", name,
                outageMs / 1000, static_cast<long long>(stalls.longestMs), stalls.over100Ms);

    tabs.configureConnection("127.0.0.1", relay.port());
    relay.restore();
    QElapsedTimer back;
    back.start();
    const bool restored = waitFor([&] { return tablesOf(tabs).ConQuolla.connected(); }, 30000);
    std::printf("%-34s %s %lld ms after the link came back\n", name, restored ? "restored" : "NOT restored",
                static_cast<long long>(back.elapsed()));
}

enum class Outage { Silent, Refusing };
constexpr int actionOutageMs = 30000;

void actionDuringOutage(const char* name, Outage outage, const std::function<void(TTabs&)>& action) {
    TcpRelay relay{quint16(serverPort())};
    TTabs tabs;
    tabs.configureConnection("127.0.0.1", relay.port());
    tabs.openConnection();
    if (outage == Outage::Silent) {
        relay.silence();
    } else {
        relay.cut();
        tablesOf(tabs).ConQuolla.check();
        waitFor([&] { return !tablesOf(tabs).ConQuolla.connected(); }, 10000);
    }
    QElapsedTimer clock;
    clock.start();
    qint64 questionMs = -1;
    tabs.setRecoveryQuestion([&] {
        questionMs = clock.elapsed();
        runEventsFor(int(std::max<qint64>(0, actionOutageMs - clock.elapsed())));
        relay.restore();
        return TTabs::RecoveryAnswer::Wait;
    });
    const StallWatch watch;
    action(tabs);
    const Stalls stalls = watch.seen();
    std::printf("%-30s the question after %5.1f s, done after %5.1f s; longest stall %lld ms, stalls over "
                "100 ms: %d\n",
                name, double(questionMs) / 1000, double(clock.elapsed()) / 1000,
                static_cast<long long>(stalls.longestMs), stalls.over100Ms);
}

void clickOnAContact(TTabs& tabs) {
    tabs.readConversation(1, 2, true);
}

void sendAMessage(TTabs& tabs) {
    tabs.sendMessage(1, 2, "durante a queda");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    outage("server accepts, never answers:", true);
    outage("dropped link:", false);
    actionDuringOutage("click, silent link:", Outage::Silent, clickOnAContact);
    actionDuringOutage("send, silent link:", Outage::Silent, sendAMessage);
    actionDuringOutage("click, refusing link:", Outage::Refusing, clickOnAContact);
    actionDuringOutage("send, refusing link:", Outage::Refusing, sendAMessage);
    return 0;
}
