// A connection cut under the data module, by a relay between it and the server.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"
#include "support/TcpRelay.h"

#include "client/LostConnection.h"
#include "common/Schema.h"
#include "platform/db/EventListener.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

// Records what the busy indicator hookup asks of its host, while reporting fixed panel and grid
// geometry so the computed position can be checked.
class RecordingBusyHost : public BusyIndicatorHost {
public:
    bool visible = false;
    QPoint position;

    QPoint messagesPanelPosition() const override { return {10, 100}; }
    QSize messagesGridSize() const override { return {401, 300}; }
    QSize busyIndicatorSize() const override { return {51, 51}; }
    void showBusyIndicator(QPoint topLeft) override {
        visible = true;
        position = topLeft;
    }
    void hideBusyIndicator() override { visible = false; }
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private:
    // Sits between the data module and the server; cutting, restoring or losing a commit reply
    // here acts out the network failures.
    std::unique_ptr<TcpRelay> relay;
    std::unique_ptr<TTabs> tabs;
    std::unique_ptr<BusyIndicatorHookup> hookup;
    // Cleared in init after connecting, so each test starts with the indicator hidden and no
    // position.
    RecordingBusyHost busy;
    // Titles of the recovery questions shown, in order.
    QStringList questions;

    // Opens a count on the scratch query and commits its transaction, so it needs the server.
    void countUsers() {
        tablesOf(*tabs).TbAux1.sql = schema::userCount();
        tablesOf(*tabs).TbAux1.open();
        tablesOf(*tabs).TrTbAux1.commit();
    }

    // Cuts the link, answers the recovery question with the given key or button and runs a statement.
    void runWithCutLink(const std::function<void(QMessageBox*)>& answer) {
        // Cut first, so countUsers finds the link gone and the question appears.
        relay->cut();
        answerNextBox([this, answer](QMessageBox* box) {
            questions << box->windowTitle();
            answer(box);
        });
        countUsers();
    }

    // Reads through a fresh TTabs connected without the relay's port, so it sees what the server
    // stored whatever state the relay is in.
    static int storedCount(const QString& table, const QString& condition) {
        TTabs reader;
        connectTabs(reader);
        tablesOf(reader).TbAux1.sql =
            QStringList{"Select Count(*) QTD From " + table + " Where " + condition};
        tablesOf(reader).TbAux1.open();
        return tablesOf(reader).TbAux1.asInteger("QTD");
    }

    bool waitForRestore() {
        QSignalSpy restored(&tablesOf(*tabs).ConQuolla, &db::Connection::restored);
        // Returns at once when already connected; the spy is made before the check so a restored
        // signal in between is not missed.
        return tablesOf(*tabs).ConQuolla.connected() || restored.wait(10000);
    }

private slots:
    void initTestCase() { clearTables(); }
    void init() {
        // A new relay per test, so a cut never carries over into the next test.
        relay = std::make_unique<TcpRelay>(serverPort());
        tabs = std::make_unique<TTabs>();
        hookup = std::make_unique<BusyIndicatorHookup>(*tabs, busy);
        // The real question, answered through answerNextBox; the background test replaces it with
        // a counter.
        tabs->setRecoveryQuestion(askToReconnect);
        // Reconnection tries every 100 ms, keeping the waits short.
        tablesOf(*tabs).ConQuolla.setReconnectInterval(100);
        connectTabs(*tabs, relay->port());
        busy = {};
        questions.clear();
    }
    // Torn down in reverse order: the hookup before the tabs it watches, the tabs before the relay
    // their connection runs through.
    void cleanup() {
        hookup.reset();
        tabs.reset();
        relay.reset();
    }

    // Work the user did not start (an incoming message, the counts, the catch-up) asks nothing
    // and shows nothing when the connection drops under it, whether a statement finds the link
    // gone or a write's transaction died with an attachment already replaced; any other failure
    // still reaches the caller.
    void backgroundWorkIsDroppedQuietlyWhenTheConnectionDrops() {
        int asked = 0;
        // Counts calls and would answer Wait; the test expects it never to be called.
        tabs->setRecoveryQuestion([&asked] {
            ++asked;
            return TTabs::RecoveryAnswer::Wait;
        });
        db::Connection& connection = tablesOf(*tabs).ConQuolla;
        relay->cut();
        // runInBackground returns false when the work was dropped over the lost link, yet the
        // indicator still shows.
        QVERIFY(!tabs->runInBackground([this] { countUsers(); }));
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());

        db::Query& scratch = tablesOf(*tabs).TbAux1;
        // The statement succeeds, then the link is cut and restored under the open transaction, so
        // only the commit fails, with its transaction already replaced.
        QVERIFY(!tabs->runInBackground([&] {
            scratch.sql = QStringList{"Update TBUSUARIOS Set NIVEL = NIVEL Where ID = -1"};
            scratch.execSql();
            QSignalSpy lost(&connection, &db::Connection::lost);
            relay->cut();
            // check makes the connection notice the cut without a statement, which fires lost.
            connection.check();
            QVERIFY(lost.wait(10000));
            relay->restore();
            QVERIFY(waitForRestore());
            tablesOf(*tabs).TrTbAux1.commit();
        }));
        QCOMPARE(asked, 0);

        // A failure not caused by the link, here an unknown table, still throws to the caller.
        QVERIFY_THROWS_EXCEPTION(db::DbError, tabs->runInBackground([&] {
            scratch.sql = QStringList{"Select * From NO_SUCH_TABLE"};
            scratch.open();
        }));
    }

    // The link comes back before the answer, or while the question is still open and the
    // background reconnection has already brought the connection back.
    void waitRepeatsExactlyTheFailedStatement_data() {
        QTest::addColumn<bool>("backWhileAsking");
        QTest::newRow("link back before the answer") << false;
        QTest::newRow("link back while the question is open") << true;
    }
    void waitRepeatsExactlyTheFailedStatement() {
        QFETCH(bool, backWhileAsking);
        // Row 9001 starts at NIVEL 1, so one run of the update leaves 2 and a repeat would leave
        // 3.
        execute(
            {"Update Or Insert Into TBUSUARIOS (ID, USUARIO, NIVEL) Values (9001, 'RELE', 1) Matching (ID)"});
        bool restoredWhileAsking = false;
        relay->cut();
        answerNextBox([&](QMessageBox* box) {
            questions << box->windowTitle();
            relay->restore();
            if (backWhileAsking) {
                // Waits for the background reconnection so the answer finds the connection already
                // back.
                QSignalSpy restored(&tablesOf(*tabs).ConQuolla, &db::Connection::restored);
                restoredWhileAsking = restored.wait(10000);
            }
            // Clicks the button labelled Aguardar, the wait answer.
            pressButton(box, "Aguardar");
        });
        tablesOf(*tabs).TbAux1.sql = QStringList{"Update TBUSUARIOS Set NIVEL = NIVEL + 1 Where ID = 9001"};
        tablesOf(*tabs).TbAux1.execSql();
        tablesOf(*tabs).TrTbAux1.commit();

        QCOMPARE(questions, QStringList{"A conexão foi perdida. Tentar reconectar?"});
        QCOMPARE(restoredWhileAsking, backWhileAsking);
        // NIVEL 2 shows the failed update ran exactly once after the answer.
        QCOMPARE(storedCount("TBUSUARIOS", "ID = 9001 and NIVEL = 2"), 1);
        QVERIFY(tablesOf(*tabs).ConQuolla.connected());
        QVERIFY(!busy.visible);
        // Centred over the conversation grid: 10 + 401 div 2 - 51 div 2, 100 + 300 div 2 - 51 div 2.
        if (!backWhileAsking)
            QCOMPARE(busy.position, QPoint(185, 225));
    }

    // The insert and its commit reach the server, the commit's reply is lost with the link, and
    // the user waits: the row, whose key was drawn before the insert, is found stored.
    void aRowWhoseCommitReplyWasLostIsNotInsertedTwice_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("message") << "TBMESSAGES";
        QTest::newRow("user") << "TBUSUARIOS";
    }
    void aRowWhoseCommitReplyWasLostIsNotInsertedTwice() {
        QFETCH(QString, table);
        const bool message = table == "TBMESSAGES";
        db::Query& query = message ? tablesOf(*tabs).TbMessages : tablesOf(*tabs).TbUsuarios;
        query.sql = message ? schema::conversationRows() : schema::userMaintenanceList();
        query.open();
        if (message) {
            // The message's number is drawn before the insert, as the send does.
            tablesOf(*tabs).TbAux1.sql = schema::nextMessageIdAndServerTime();
            tablesOf(*tabs).TbAux1.open();
            const int drawn = tablesOf(*tabs).TbAux1.asInteger("ID");
            const QDateTime time = tablesOf(*tabs).TbAux1.asDateTime("DATAHORA");
            tablesOf(*tabs).TrTbAux1.commit();
            query.append();
            query.setValue("ID", drawn);
            query.setValue("DATA", time);
            query.setValue("CONTENT", "perdido");
            query.setValue("STATUS", 0);
            query.setValue("IDUSERFROM", 7);
            query.setValue("IDUSERTO", 3);
        } else {
            // The generator is drawn when the row starts.
            query.append();
            query.setValue("USUARIO", "PERDIDO");
            query.setValue("NIVEL", 1);
            query.setValue("TIPOUSUARIO", "U");
        }
        // Read before the post so the count afterwards looks for exactly this key.
        const int id = query.asInteger("ID");
        // The relay lets the commit through and drops its reply, so the server has the row while
        // the client sees the link fail.
        relay->loseReplyToNextCommit();
        answerNextBox([this](QMessageBox* box) {
            questions << box->windowTitle();
            relay->restore();
            pressButton(box, "Aguardar");
        });
        // post asks the question, the answer restores the link and waits, and the data module must
        // find the row stored rather than insert it again.
        query.post();

        QCOMPARE(questions, QStringList{"A conexão foi perdida. Tentar reconectar?"});
        // One row under the key and one with the text, so no second copy was stored under another
        // key.
        QCOMPARE(storedCount(table, QString("ID = %1").arg(id)), 1);
        // After recovery the query is back in browse mode and keeps the drawn key.
        QCOMPARE(query.state(), db::Query::State::Browse);
        QCOMPARE(query.asInteger("ID"), id);
        QCOMPARE(storedCount(table, message ? "CONTENT = 'perdido'" : "USUARIO = 'PERDIDO'"), 1);
    }

    // The parameters' commit reaches the server and its reply is lost with the link: the user
    // waits, and the change is found stored instead of being reported as not saved.
    void parametersWhoseCommitReplyWasLostAreFoundSaved() {
        // Parameters start as one known row.
        execute({"Delete From TBPARGLOBAIS",
                 "Insert Into TBPARGLOBAIS (ID, NOME, MSGCAB_TIPO) Values (1, 'ANTES', 'ES')"});
        tabs->openParameters();
        tabs->editParameters();
        relay->loseReplyToNextCommit();
        answerNextBox([this](QMessageBox* box) {
            questions << box->windowTitle();
            relay->restore();
            pressButton(box, "Aguardar");
        });
        tabs->saveParameters({{"NOME", "DEPOIS"}, {"MSGCAB_TIPO", "RE"}});
        tabs->reloadParameters();

        QCOMPARE(questions, QStringList{"A conexão foi perdida. Tentar reconectar?"});
        QCOMPARE(storedCount("TBPARGLOBAIS", "NOME = 'DEPOIS' and MSGCAB_TIPO = 'RE'"), 1);
        // Editing has ended, as after a successful save.
        QVERIFY(!tabs->editingParameters());
    }

    void tryAgainEndsSilentlyAndTheIndicatorStaysUntilRestored() {
        // Tentar Novamente ends the operation with SilentAbort and no error box, leaving the
        // connection offline.
        QVERIFY_THROWS_EXCEPTION(
            SilentAbort, runWithCutLink([](QMessageBox* box) { pressButton(box, "Tentar Novamente"); }));
        QVERIFY(busy.visible);
        QCOMPARE(tablesOf(*tabs).ConQuolla.state(), db::Connection::State::Offline);
        // 300 ms is three reconnect intervals with the link still cut, and the indicator must stay
        // up throughout.
        QTest::qWait(300);
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());
        QVERIFY(!busy.visible);
        // Once restored, the same statement succeeds.
        countUsers();
    }

    void escapeLetsTheFailureReachTheCaller() {
        bool reported = false;
        try {
            // Escape closes the question without an answer, so the original error reaches the
            // caller marked as a lost connection.
            runWithCutLink([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        } catch (const db::DbError& error) {
            reported = error.connectionLost();
        }
        QVERIFY(reported);
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());
        QVERIFY(!busy.visible);
    }

    void aCommitLostWithTheLinkIsReportedNotSwallowed() {
        tablesOf(*tabs).TbAux1.sql = QStringList{"Update TBUSUARIOS Set NIVEL = NIVEL Where ID = -1"};
        // A write opens the transaction before the cut, so the commit itself meets the dead link.
        tablesOf(*tabs).TbAux1.execSql();
        relay->cut();
        answerNextBox([this](QMessageBox* box) {
            relay->restore();
            pressButton(box, "Aguardar");
        });
        // Even when the answer is to wait, a commit lost with the link throws and leaves the
        // transaction inactive.
        QVERIFY_THROWS_EXCEPTION(db::DbError, tablesOf(*tabs).TrTbAux1.commit());
        QVERIFY(!tablesOf(*tabs).TrTbAux1.active());
    }

    void aDeadLinkIsNoticedWithoutAnyStatementAndEventsComeBack() {
        db::EventListener listener(tablesOf(*tabs).ConQuolla);
        listener.setNames({"NewMsg3_7"});
        listener.setActive(true);
        QSignalSpy alerts(&listener, &db::EventListener::alert);
        // Checks every 100 ms let the connection notice the cut with no statement running.
        tablesOf(*tabs).ConQuolla.setCheckInterval(100);
        QSignalSpy lost(&tablesOf(*tabs).ConQuolla, &db::Connection::lost);
        relay->cut();
        QVERIFY(lost.wait(10000));
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());
        QVERIFY(!busy.visible);
        // A loss noticed by the periodic check asks nothing.
        QVERIFY(questions.isEmpty());

        // Gives the listener time to register its events again after reconnecting, before the
        // insert raises one.
        QTest::qWait(200);
        // The insert is expected to raise NewMsg3_7.
        execute({"Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, STATUS) Values (5001, 7, 3, 0)"});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(alerts.first().at(0).toString(), QString("NewMsg3_7"));
    }

    // A handler that runs a statement may see the connection come back under it, which registers
    // the events anew; the other events of the same delivery still arrive, under their own names.
    void aReconnectionInsideAnAlertHandlerKeepsTheRestOfTheDelivery() {
        db::EventListener listener(tablesOf(*tabs).ConQuolla);
        listener.setNames({"NewMsg3_7", "NewMsg3_8"});
        listener.setActive(true);
        QStringList names;
        connect(&listener, &db::EventListener::alert, this, [&](const QString& name) {
            names << name;
            // Only the first alert cuts and reconnects; later ones just record their name.
            if (names.size() > 1)
                return;
            relay->cut();
            answerNextBox([this](QMessageBox* box) {
                relay->restore();
                pressButton(box, "Aguardar");
            });
            countUsers();
        });
        // Lets the registration reach the server before the inserts.
        QTest::qWait(200);
        execute({"Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, STATUS) Values (5002, 7, 3, 0)",
                 "Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, STATUS) Values (5003, 8, 3, 0)"});
        // Both names must arrive even though the first handler reconnected in the middle of the
        // delivery.
        QTRY_COMPARE_WITH_TIMEOUT(names.size(), 2, 10000);
        // Sorted because the two alerts may arrive in either order.
        names.sort();
        QCOMPARE(names, QStringList({"NewMsg3_7", "NewMsg3_8"}));
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
