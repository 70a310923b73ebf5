// Figures of the database layer against the private server on 127.0.0.1:3155 (or
// QUOLLA_FB_PORT): latency from a committed insert to the listener's callback on another
// connection, the round trip of a small select on the scratch query, and how many events
// of many senders arrive when the names fill several registration blocks.
#include "client/TabsF.h"
#include "client/TabsTables.h"
#include "platform/db/EventListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

// Number of inserts timed in eventLatencies and of selects timed in scratchRoundTrips; a sample
// whose event times out is left out, so the reported n can be smaller.
constexpr int samples = 1000;

void connect(TTabs& tabs) {
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and that
    // falls back to 3155.
    const int port = qEnvironmentVariableIntValue("QUOLLA_FB_PORT");
    tabs.configureConnection("127.0.0.1", port > 0 ? port : 3155);
    tablesOf(tabs).ConQuolla.open();
}

// Sorts its own copy and picks each quantile at index q * (n - 1), truncated: with 1000 samples
// p90 is index 899 and p99 index 989. Input is in microseconds and printed in milliseconds.
void report(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::size_t(q * double(micros.size() - 1))] / 1000.0; };
    std::printf("%-40s n=%zu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, micros.size(),
                at(0.5), at(0.9), at(0.99), at(1.0));
}

// Each sample in microseconds, twice: once from just before commit() was called, so including the
// commit itself, and once from its return.
struct EventLatencies {
    std::vector<double> fromCommitCall;
    std::vector<double> fromCommitReturn;
};

// The receiver's listener watches one name; its two numbers are the recipient and the sender of
// every insert below, in the order fortyNameDelivery also builds its names.
EventLatencies eventLatencies(TTabs& sender, TTabs& receiver) {
    db::EventListener listener(tablesOf(receiver).ConQuolla);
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
    // The first wait ends at an alert or after 200 ms, giving the registration time to take
    // effect; an arrival stored here is discarded, since each sample resets it.
    deadline.start(200);
    loop.exec();

    EventLatencies latencies;
    for (int i = 0; i < samples; ++i) {
        tablesOf(sender).TbAux1.sql = {
            QString("Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                    "Values (%1, 900002, 900001, 'bench', 0)")
                .arg(900000000 + i)};
        tablesOf(sender).TbAux1.execSql();
        // Restarted right before the commit in each sample, so arrived and committed are both
        // measured from the start of the commit call.
        clock.start();
        tablesOf(sender).TrTbAux1.commit();
        const qint64 committed = clock.nsecsElapsed();
        // -1 marks that no alert has come in this wait; the alert handler overwrites it and ends
        // the loop, and otherwise the 5 s deadline ends it.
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
    // Removes every row the samples addressed to user 900001, whose IDs are fixed and the same in
    // every run.
    tablesOf(sender).TbAux1.sql = {"Delete From TBMESSAGES Where IDUSERTO = 900001"};
    tablesOf(sender).TbAux1.execSql();
    tablesOf(sender).TrTbAux1.commit();
    return latencies;
}

// Handles events until done returns true or the time is up; done is checked between passes of at
// most 10 ms, so the wait can run over by about that much.
void runEventLoop(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Forty names make three registration blocks. 200 messages from senders spread over every
// block, in bursts of ten commits, while the registration is renewed on its usual schedule.
// A block that stops listening is only caught up by the next renewal, which shows as delay.
void fortyNameDelivery(TTabs& sender, TTabs& receiver) {
    constexpr int names = 40;
    constexpr int messages = 200;
    QStringList eventNames;
    for (int i = 0; i < names; ++i)
        eventNames << QString("NewMsg900001_%1").arg(900100 + i);
    db::EventListener listener(tablesOf(receiver).ConQuolla);
    listener.setNames(eventNames);
    listener.setActive(true);
    runEventLoop(200);

    QElapsedTimer clock;
    clock.start();
    // Per event name, a queue of commit times in order; an alert with a count of n matches the n
    // oldest waiting commits, and counts beyond the queued commits are ignored.
    QMap<QString, std::deque<qint64>> committedAt;
    std::vector<double> delays;
    QObject::connect(&listener, &db::EventListener::alert, [&](const QString& name, int count) {
        std::deque<qint64>& waiting = committedAt[name];
        for (int i = 0; i < count && !waiting.empty(); ++i) {
            delays.push_back(double(clock.nsecsElapsed() - waiting.front()) / 1000.0);
            waiting.pop_front();
        }
    });
    for (int i = 0; i < messages; ++i) {
        // 7 and 40 have no common divisor, so every 40 consecutive messages use each sender once:
        // i = 0, 1, 2 give senders 900100, 900107, 900114, and i = 6 gives 900102. The 200
        // messages give each sender 5.
        const int from = 900100 + (i * 7) % names;
        tablesOf(sender).TbAux1.sql = {
            QString("Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                    "Values (%1, %2, 900001, 'bench', 0)")
                .arg(910000000 + i)
                .arg(from)};
        tablesOf(sender).TbAux1.execSql();
        tablesOf(sender).TrTbAux1.commit();
        // Taken after commit() returns, so these delays start at the commit's return.
        committedAt[QString("NewMsg900001_%1").arg(from)].push_back(clock.nsecsElapsed());
        // After every tenth commit (i = 9, 19, ...) 50 ms of event handling, which makes the
        // bursts of ten.
        if (i % 10 == 9)
            runEventLoop(50);
    }
    // Stops as soon as all 200 delays are in, or after 15 s; events still missing then show as
    // undelivered in the line below.
    runEventLoop(15000, [&] { return delays.size() >= std::size_t(messages); });
    const auto late = std::count_if(delays.begin(), delays.end(), [](double micros) { return micros > 1e6; });
    std::printf("%-40s %zu of %d events delivered, %td of them more than 1 s after their commit\n",
                "forty names, senders in every block", delays.size(), messages, late);
    if (!delays.empty())
        report("forty names: commit -> listener callback", delays);
    tablesOf(sender).TbAux1.sql = {"Delete From TBMESSAGES Where IDUSERTO = 900001"};
    tablesOf(sender).TbAux1.execSql();
    tablesOf(sender).TrTbAux1.commit();
}

std::vector<double> scratchRoundTrips(TTabs& tabs) {
    std::vector<double> micros;
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        clock.start();
        tablesOf(tabs).TbAux1.sql = {"Select Count(*) QTD", "From TBUSUARIOS"};
        tablesOf(tabs).TbAux1.open();
        tablesOf(tabs).TrTbAux1.commit();
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    return micros;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Two TTabs, each opening its own connection, so the events cross from one connection to the
    // other; any thrown error ends the run with exit code 1.
    try {
        TTabs sender;
        TTabs receiver;
        connect(sender);
        connect(receiver);
        const EventLatencies latencies = eventLatencies(sender, receiver);
        report("commit call -> listener callback", latencies.fromCommitCall);
        report("commit returned -> listener callback", latencies.fromCommitReturn);
        report("scratch select + commit", scratchRoundTrips(sender));
        fortyNameDelivery(sender, receiver);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
