#include "DbTestSupport.h"
#include "client/TabsTables.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace testsupport {

int serverPort() {
    // An unset or non-positive variable falls back to 3155.
    return qEnvironmentVariableIntValue("QUOLLA_FB_PORT") > 0 ? qEnvironmentVariableIntValue("QUOLLA_FB_PORT")
                                                              : 3155;
}

void connectTabs(TTabs& tabs, int port) {
    tabs.configureConnection("127.0.0.1", port);
    tablesOf(tabs).ConQuolla.open();
}

void execute(const QStringList& statements) {
    TTabs tabs;
    connectTabs(tabs);
    for (const QString& statement : statements) {
        tablesOf(tabs).TbAux1.sql = QStringList{statement};
        // Every statement runs on the same connection, and a single commit after the loop makes
        // them one transaction.
        tablesOf(tabs).TbAux1.execSql();
    }
    tablesOf(tabs).TrTbAux1.commit();
}

void clearTables() {
    execute({"Delete From TBMESSAGES", "Delete From TBUSUARIOS", "Delete From TBPARGLOBAIS"});
}

void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    // The timer is owned by the application. It deletes itself after it answers once or after
    // timeoutMs runs out with no modal window; in the latter case the callback is never called.
    auto* poll = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, timeoutMs, answer = std::move(answer)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            answer(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            poll->deleteLater();
        }
    });
    poll->start(20);
}

void answerNextBox(std::function<void(QMessageBox*)> answer, int timeoutMs) {
    answerNextModal(
        [answer = std::move(answer)](QWidget* modal) {
            // Any modal window other than a message box fails the test, and its title is reported.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                answer(box);
            else
                QFAIL(qPrintable("expected a message box, found " + modal->windowTitle()));
        },
        timeoutMs);
}

void pressButton(QMessageBox* box, const QString& caption) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == caption) {
            button->click();
            return;
        }
    }
    // When no button carries the caption, the box is rejected, as Escape would do.
    box->reject();
}

} // namespace testsupport
