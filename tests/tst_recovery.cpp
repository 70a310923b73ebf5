// A connection cut under the data module, by a relay between it and the server.
#include "support/DbTestSupport.h"
#include "support/TcpRelay.h"

#include "common/Schema.h"
#include "platform/db/EventListener.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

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
    std::unique_ptr<TcpRelay> relay;
    std::unique_ptr<TTabs> tabs;
    RecordingBusyHost busy;
    QStringList questions;

    void countUsers() {
        tabs->TbAux1.sql = schema::userCount();
        tabs->TbAux1.open();
        tabs->TrTbAux1.commit();
    }

    // Cuts the link, answers the recovery question with the given key or button and runs a statement.
    void runWithCutLink(const std::function<void(QMessageBox*)>& answer) {
        relay->cut();
        answerNextBox([this, answer](QMessageBox* box) {
            questions << box->windowTitle();
            answer(box);
        });
        countUsers();
    }

    bool waitForRestore() {
        QSignalSpy restored(&tabs->ConQuolla, &db::Connection::restored);
        return tabs->ConQuolla.connected() || restored.wait(10000);
    }

private slots:
    void init() {
        relay = std::make_unique<TcpRelay>(serverPort());
        tabs = std::make_unique<TTabs>();
        tabs->setBusyIndicatorHost(&busy);
        tabs->ConQuolla.setReconnectInterval(100);
        connectTabs(*tabs, relay->port());
        busy = {};
        questions.clear();
    }
    void cleanup() {
        tabs.reset();
        relay.reset();
    }

    void waitRepeatsTheStatementOnceTheLinkIsBack() {
        runWithCutLink([this](QMessageBox* box) {
            relay->restore();
            pressButton(box, "Aguardar");
        });
        QCOMPARE(questions, QStringList{"A conexão foi perdida. Tentar reconectar?"});
        QCOMPARE(tabs->TbAux1.asInteger("QTD") >= 0, true);
        QVERIFY(tabs->ConQuolla.connected());
        QVERIFY(!busy.visible);
        // Centred over the conversation grid: 10 + 401 div 2 - 51 div 2, 100 + 300 div 2 - 51 div 2.
        QCOMPARE(busy.position, QPoint(185, 225));
    }

    void tryAgainEndsSilentlyAndTheIndicatorStaysUntilRestored() {
        QVERIFY_THROWS_EXCEPTION(
            SilentAbort, runWithCutLink([](QMessageBox* box) { pressButton(box, "Tentar Novamente"); }));
        QVERIFY(busy.visible);
        QCOMPARE(tabs->ConQuolla.state(), db::Connection::State::Offline);
        QTest::qWait(300);
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());
        QVERIFY(!busy.visible);
        countUsers();
    }

    void escapeLetsTheFailureReachTheCaller() {
        bool reported = false;
        try {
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
        tabs->TbAux1.sql = QStringList{"Update TBUSUARIOS Set NIVEL = NIVEL Where ID = -1"};
        tabs->TbAux1.execSql();
        relay->cut();
        answerNextBox([this](QMessageBox* box) {
            relay->restore();
            pressButton(box, "Aguardar");
        });
        QVERIFY_THROWS_EXCEPTION(db::DbError, tabs->TrTbAux1.commit());
        QVERIFY(!tabs->TrTbAux1.active());
    }

    void aDeadLinkIsNoticedWithoutAnyStatementAndEventsComeBack() {
        db::EventListener listener(tabs->ConQuolla);
        listener.setNames({"NewMsg3_7"});
        listener.setActive(true);
        QSignalSpy alerts(&listener, &db::EventListener::alert);
        tabs->ConQuolla.setCheckInterval(100);
        QSignalSpy lost(&tabs->ConQuolla, &db::Connection::lost);
        relay->cut();
        QVERIFY(lost.wait(10000));
        QVERIFY(busy.visible);
        relay->restore();
        QVERIFY(waitForRestore());
        QVERIFY(!busy.visible);
        QVERIFY(questions.isEmpty());

        QTest::qWait(200);
        execute({"Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, STATUS) Values (5001, 7, 3, 0)"});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(alerts.first().at(0).toString(), QString("NewMsg3_7"));
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
