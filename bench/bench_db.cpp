// Figures of the database layer against the private server on 127.0.0.1:3155:
// latency from a committed insert to the listener's callback on another connection,
// and the round trip of a small select on the scratch query.
#include "client/TabsF.h"
#include "platform/db/EventListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int samples = 1000;

void connect(TTabs& tabs) {
    tabs.ConfigurarConexao("127.0.0.1", 3155);
    tabs.ConQuolla.open();
}

void report(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::size_t(q * double(micros.size() - 1))] / 1000.0; };
    std::printf("%-40s n=%zu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, micros.size(),
                at(0.5), at(0.9), at(0.99), at(1.0));
}

struct EventLatencies {
    std::vector<double> fromCommitCall;
    std::vector<double> fromCommitReturn;
};

EventLatencies eventLatencies(TTabs& sender, TTabs& receiver) {
    db::EventListener listener(receiver.ConQuolla);
    listener.setNames({"NewMsg900001_900002"});
    listener.setActive(true);
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 arrived = 0;
    QObject::connect(&listener, &db::EventListener::alert, &loop, [&] {
        arrived = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(200);
    loop.exec();

    EventLatencies latencies;
    for (int i = 0; i < samples; ++i) {
        sender.TbAux1.sql = {QString("Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                                     "Values (%1, 900002, 900001, 'bench', 0)")
                                 .arg(900000000 + i)};
        sender.TbAux1.execSql();
        clock.start();
        sender.TrTbAux1.commit();
        const qint64 committed = clock.nsecsElapsed();
        arrived = -1;
        deadline.start(5000);
        loop.exec();
        if (arrived < 0) {
            std::printf("event %d did not arrive within 5 s\n", i);
            continue;
        }
        latencies.fromCommitCall.push_back(double(arrived) / 1000.0);
        latencies.fromCommitReturn.push_back(double(arrived - committed) / 1000.0);
    }
    sender.TbAux1.sql = {"Delete From TBMESSAGES Where IDUSERTO = 900001"};
    sender.TbAux1.execSql();
    sender.TrTbAux1.commit();
    return latencies;
}

std::vector<double> scratchRoundTrips(TTabs& tabs) {
    std::vector<double> micros;
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        clock.start();
        tabs.TbAux1.sql = {"Select Count(*) QTD", "From TBUSUARIOS"};
        tabs.TbAux1.open();
        tabs.TrTbAux1.commit();
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    return micros;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        TTabs sender;
        TTabs receiver;
        connect(sender);
        connect(receiver);
        const EventLatencies latencies = eventLatencies(sender, receiver);
        report("commit call -> listener callback", latencies.fromCommitCall);
        report("commit returned -> listener callback", latencies.fromCommitReturn);
        report("scratch select + commit", scratchRoundTrips(sender));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
