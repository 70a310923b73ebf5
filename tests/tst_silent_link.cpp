// A link that goes silent, as a dropped cable or VPN does: nothing is refused and nothing comes
// back. The operation waiting on it must end as a lost connection, and the window's thread must
// keep running meanwhile.
#include "support/DbTestSupport.h"
#include "support/TcpRelay.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

enum class Outage { Silent, Refusing };

// Counts the ticks of a short timer on the calling thread: a thread held by a call counts none.
class TickCounter {
public:
    TickCounter() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(10);
    }
    int ticks = 0;

private:
    QTimer timer;
};

} // namespace

class TestSilentLink : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TcpRelay> relay;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> transaction;
    std::unique_ptr<db::Query> query;
    QList<db::DbError> asked;
    std::function<db::RecoverAction()> answer;

    int countUsers() {
        query->sql = QStringList{"Select Count(*) QTD From TBUSUARIOS"};
        query->open();
        const int count = query->asInteger("QTD");
        transaction->commit();
        return count;
    }

    // A refusing link that the connection already knows to be lost: every new attach is refused.
    void loseTheLink(Outage outage) {
        if (outage == Outage::Silent) {
            relay->silence();
            return;
        }
        relay->cut();
        QSignalSpy lost(connection.get(), &db::Connection::lost);
        connection->check();
        QVERIFY(lost.wait(15000));
    }

private slots:
    void init() {
        relay = std::make_unique<TcpRelay>(serverPort());
        connection = std::make_unique<db::Connection>();
        TTabs::describeConnection(*connection, "127.0.0.1", relay->port());
        connection->setReconnectInterval(100);
        connection->setRecoverHandler([this](QObject*, const db::DbError& error) {
            asked << error;
            return answer();
        });
        connection->open();
        transaction = std::make_unique<db::Transaction>(*connection, db::Transaction::Ending::Explicit);
        query = std::make_unique<db::Query>(*connection, *transaction, "Consulta");
        asked.clear();
        countUsers();
    }
    void cleanup() {
        relay->restore();
        query.reset();
        transaction.reset();
        connection.reset();
        relay.reset();
    }

    // The user's operation ends with the recovery question, not a raw library error, and a silent
    // link does not freeze the window; when the question is declined the caller gets a Portuguese
    // reason.
    void anOperationThatCannotReachTheServerAsksAndTheWindowKeepsRunning_data() {
        QTest::addColumn<Outage>("outage");
        QTest::newRow("silent link") << Outage::Silent;
        QTest::newRow("refusing link, already known lost") << Outage::Refusing;
    }
    void anOperationThatCannotReachTheServerAsksAndTheWindowKeepsRunning() {
        QFETCH(Outage, outage);
        loseTheLink(outage);
        answer = [] { return db::RecoverAction::Fail; };
        TickCounter window;
        QString failure;
        try {
            countUsers();
        } catch (const db::DbError& error) {
            failure = error.message();
        }
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().connectionLost());
        QVERIFY2(failure.startsWith("A conexão com o servidor do banco de dados foi perdida: "),
                 qPrintable(failure));
        if (outage == Outage::Silent)
            QVERIFY(window.ticks > 0);
        QCOMPARE(connection->state(), db::Connection::State::Offline);
    }

    // Waiting through the question, with the link back by the time it is answered, finishes the
    // very operation the user started.
    void waitingAfterASilentLinkFinishesTheOperation() {
        const int before = countUsers();
        relay->silence();
        answer = [this] {
            relay->restore();
            return db::RecoverAction::Retry;
        };
        QCOMPARE(countUsers(), before);
        QCOMPARE(asked.size(), 1);
        QVERIFY(connection->connected());
    }

    // The periodic check finds a silent link lost by itself, with no statement and no question.
    void theCheckFindsASilentLinkLost() {
        relay->silence();
        QSignalSpy lost(connection.get(), &db::Connection::lost);
        TickCounter window;
        connection->check();
        QVERIFY(lost.wait(15000));
        QVERIFY(asked.isEmpty());
        QVERIFY(window.ticks > 0);
        relay->restore();
        QSignalSpy restored(connection.get(), &db::Connection::restored);
        QVERIFY(connection->connected() || restored.wait(15000));
    }
};

QTEST_MAIN(TestSilentLink)
#include "tst_silent_link.moc"
