// Contacts, conversation, sending and new-message events in the main window, with a second
// connection acting as another workstation, and notifications shown by a real dunst.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"
#include "support/TcpRelay.h"

#include "client/ClientSettings.h"
#include "client/Inbox.h"
#include "client/MessagesF.h"
#include "common/PasswordDigest.h"
#include "common/Schema.h"
#include "platform/db/EventListener.h"
#include "platform/widgets/GuardedApplication.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;

namespace {

constexpr int ana = 1;
constexpr int bia = 2;
constexpr int caio = 3;
constexpr int waitMs = 10000;

QString notifyDir() {
    return qEnvironmentVariable("QUOLLA_NOTIFY_DIR");
}

QString readNotifyFile(const QString& name) {
    QFile file(notifyDir() + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString dunstctl(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", readNotifyFile("bus-address").trimmed());
    process.setProcessEnvironment(environment);
    process.start("dunstctl", arguments);
    process.waitForFinished(waitMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A message written by another workstation, committed at once.
void receive(int from, int to, const QString& text, int status = 0) {
    execute({QString("Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                     "Values (GEN_ID(GN_TBMESSAGES_ID, 1), localtimestamp, %1, %2, '%3', %4)")
                 .arg(from)
                 .arg(to)
                 .arg(text)
                 .arg(status)});
}

int count(const QString& condition) {
    TTabs tabs;
    connectTabs(tabs);
    tablesOf(tabs).TbAux1.sql = {"Select Count(*) QTD From TBMESSAGES Where " + condition};
    tablesOf(tabs).TbAux1.open();
    return tablesOf(tabs).TbAux1.asInteger("QTD");
}

qlonglong unreadShownFor(TMessages& window, int contact) {
    for (const db::Row& row : window.TbUsuarios.allRows()) {
        if (row[window.TbUsuarios.fieldIndex("ID")].toInt() == contact)
            return row[window.TbUsuarios.fieldIndex("QTD")].toLongLong();
    }
    return -1;
}

bool waitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < waitMs; waited += 20) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

// A message from another workstation, stored but not committed yet: its ID is drawn now.
int storeUncommitted(TTabs& workstation, int from, int to, const QString& text) {
    db::Query& aux = tablesOf(workstation).TbAux1;
    aux.sql = schema::nextMessageIdAndServerTime();
    aux.open();
    const int id = aux.asInteger("ID");
    tablesOf(workstation).TrTbAux1.commit();
    aux.sql = {"Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS)",
               "Values (:ID, localtimestamp, :DE, :PARA, :TEXTO, 0)"};
    aux.setParam("ID", id);
    aux.setParam("DE", from);
    aux.setParam("PARA", to);
    aux.setParam("TEXTO", text);
    aux.execSql();
    return id;
}

QList<int> messageIds(const db::RowSource& rows) {
    QList<int> ids;
    for (const db::Row& row : rows.allRows())
        ids << row[rows.fieldIndex("ID")].toInt();
    return ids;
}

// The conversation as a fresh read gives it.
QList<int> storedConversation(int user, int contact) {
    TTabs reader;
    connectTabs(reader);
    reader.conversation(user, contact);
    return messageIds(reader.conversationRows());
}

} // namespace

class TestConversation : public QObject {
    Q_OBJECT

private:
    // The settings file of a workstation that logs ANA in through the relay.
    static bool logInAnaThrough(const TcpRelay& relay) {
        QFile settings(clientsettings::filePath());
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        settings.write(QString("[Login]\nUser=ANA\nPsd=%1\n[Server]\nHost=127.0.0.1\nPort=%2\n")
                           .arg(passwordDigest("x"))
                           .arg(relay.port())
                           .toUtf8());
        return true;
    }

    TTabs tabs;
    std::unique_ptr<TMessages> window;
    QTextEdit* entry = nullptr;

    void selectContact(int contact) { QVERIFY(window->TbUsuarios.locate("ID", contact)); }

private slots:
    void init() {
        clearTables();
        const QString digest = passwordDigest("x");
        execute({QString("Insert Into TBUSUARIOS Values (%1, 'ANA', '%2', 1, 'A')").arg(ana).arg(digest),
                 QString("Insert Into TBUSUARIOS Values (%1, 'BIA', '%2', 1, 'U')").arg(bia).arg(digest),
                 QString("Insert Into TBUSUARIOS Values (%1, 'CAIO', '%2', 1, 'U')").arg(caio).arg(digest)});
        // Unread for ANA: three from BIA and two from CAIO; not for ANA: BIA to CAIO, ANA to BIA.
        for (int i = 0; i < 3; ++i)
            receive(bia, ana, "oi ana");
        receive(caio, ana, "um");
        receive(caio, ana, "dois");
        receive(caio, ana, "lida", 1);
        receive(bia, caio, "oi caio");
        receive(ana, bia, "oi bia");

        QFile settings(clientsettings::filePath());
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QString("[Login]\nUser=ANA\nPsd=%1\n[Server]\nHost=127.0.0.1\nPort=%2\n")
                           .arg(digest)
                           .arg(serverPort())
                           .toUtf8());
        settings.close();
        UsuarioAtual = {};
        window = std::make_unique<TMessages>(tabs);
        window->show();
        entry = window->findChild<QTextEdit*>("EdMsg");
    }

    void cleanup() { window.reset(); }

    void messagesThatArriveWhileTheLinkIsDownShowOnceItIsBack() {
        window.reset();
        TcpRelay relay{quint16(serverPort())};
        QVERIFY(logInAnaThrough(relay));
        UsuarioAtual = {};
        tablesOf(tabs).ConQuolla.setCheckInterval(100);
        tablesOf(tabs).ConQuolla.setReconnectInterval(100);
        window = std::make_unique<TMessages>(tabs);
        window->show();
        QCOMPARE(unreadShownFor(*window, caio), 2);

        QSignalSpy lost(&tablesOf(tabs).ConQuolla, &db::Connection::lost);
        relay.cut();
        QVERIFY(lost.wait(waitMs));
        receive(caio, ana, "enquanto caía");
        relay.restore();
        QVERIFY(waitFor([&] { return unreadShownFor(*window, caio) == 3; }));
        window.reset();
        tablesOf(tabs).ConQuolla.close();
    }

    // A send fails with the link, the link comes back (before the answer, or while the question
    // is open and the window has reconnected behind it) and the user waits: exactly the failed
    // insert is repeated, and the lists are read again only after it.
    void aSendRepeatedAfterTheLinkCameBackIsTheOneThatFailed_data() {
        QTest::addColumn<bool>("backWhileAsking");
        QTest::addColumn<bool>("noMessagesYet");
        QTest::newRow("back before the answer") << false << false;
        QTest::newRow("back while asking") << true << false;
        QTest::newRow("back while asking, no message stored yet") << true << true;
    }
    void aSendRepeatedAfterTheLinkCameBackIsTheOneThatFailed() {
        QFETCH(bool, backWhileAsking);
        QFETCH(bool, noMessagesYet);
        window.reset();
        if (noMessagesYet)
            execute({"Delete From TBMESSAGES"});
        TcpRelay relay{quint16(serverPort())};
        QVERIFY(logInAnaThrough(relay));
        UsuarioAtual = {};
        tablesOf(tabs).ConQuolla.setReconnectInterval(100);
        window = std::make_unique<TMessages>(tabs);
        window->show();
        QCOMPARE(window->TbUsuarios.asInteger("ID"), bia);

        tablesOf(tabs).TbAux1.sql = schema::nextMessageIdAndServerTime();
        tablesOf(tabs).TbAux1.open();
        const int id = tablesOf(tabs).TbAux1.asInteger("ID");
        const QDateTime time = tablesOf(tabs).TbAux1.asDateTime("DATAHORA");
        tablesOf(tabs).TrTbAux1.commit();
        tablesOf(tabs).TbMessages.append();
        tablesOf(tabs).TbMessages.setValue("ID", id);
        tablesOf(tabs).TbMessages.setValue("DATA", time);
        tablesOf(tabs).TbMessages.setValue("CONTENT", "repetida");
        tablesOf(tabs).TbMessages.setValue("STATUS", 0);
        tablesOf(tabs).TbMessages.setValue("IDUSERFROM", ana);
        tablesOf(tabs).TbMessages.setValue("IDUSERTO", bia);
        relay.cut();
        bool restoredWhileAsking = false;
        answerNextBox([&](QMessageBox* box) {
            relay.restore();
            if (backWhileAsking) {
                restoredWhileAsking = waitFor([&] { return tablesOf(tabs).ConQuolla.connected(); });
                // Time for anything queued by the restoration to run inside the question.
                QTest::qWait(300);
            }
            pressButton(box, "Aguardar");
        });
        tablesOf(tabs).TbMessages.post();
        if (tablesOf(tabs).TrTbMessages.active())
            tablesOf(tabs).TrTbMessages.commit();

        QCOMPARE(restoredWhileAsking, backWhileAsking);
        QCOMPARE(
            count(QString("ID = %1 and CONTENT = 'repetida' and IDUSERFROM = 1 and IDUSERTO = 2").arg(id)),
            1);
        QCOMPARE(count("CONTENT = 'repetida'"), 1);
        // The catch-up reload ran afterwards and shows the message in the conversation with BIA.
        QVERIFY(waitFor([&] {
            const int content = tablesOf(tabs).TbMessages.fieldIndex("CONTENT");
            for (const db::Row& row : tablesOf(tabs).TbMessages.allRows()) {
                if (content >= 0 && row[content].toString() == "repetida")
                    return true;
            }
            return false;
        }));
        window.reset();
        tablesOf(tabs).ConQuolla.close();
    }

    // Forty users: the window listens in three blocks of names (IDs 1-15, 16-30, 31-40). Every
    // message from a sender of any block raises that sender's count, one at a time and at once.
    void unreadCountsRiseForSendersInEveryBlockWithFortyUsers() {
        window.reset();
        QStringList users;
        for (int id = 4; id <= 40; ++id)
            users << QString("Insert Into TBUSUARIOS Values (%1, 'U%2', 'x', 1, 'U')").arg(id).arg(id);
        execute(users);
        UsuarioAtual = {};
        // No renewal of the registration meanwhile: it would cover a block dropped in between.
        tablesOf(tabs).ConQuolla.setCheckInterval(3600000);
        window = std::make_unique<TMessages>(tabs);
        window->show();
        const QList<int> senders = {4, 9, 15, 16, 22, 30, 31, 35, 40};
        const auto allCountsAre = [&](int expected) {
            return waitFor([&] {
                for (int sender : senders) {
                    if (unreadShownFor(*window, sender) != expected)
                        return false;
                }
                return true;
            });
        };
        for (int sender : senders) {
            receive(sender, ana, "um por vez");
            QVERIFY2(waitFor([&] { return unreadShownFor(*window, sender) == 1; }),
                     qPrintable(QString("sender %1").arg(sender)));
        }
        for (int sender : senders)
            receive(sender, ana, "todos juntos");
        QVERIFY(allCountsAre(2));
        tablesOf(tabs).ConQuolla.setCheckInterval(5000);
    }

    void countsAndReadMarking() {
        // The first contact, BIA, is selected on opening: only her messages to ANA become read.
        QCOMPARE(window->TbUsuarios.asInteger("ID"), bia);
        QCOMPARE(unreadShownFor(*window, bia), 0);
        QCOMPARE(unreadShownFor(*window, caio), 2);
        QCOMPARE(unreadShownFor(*window, ana), -1);
        QCOMPARE(count("IDUSERFROM = 2 and IDUSERTO = 1 and STATUS = 1"), 3);
        QCOMPARE(count("IDUSERFROM = 2 and IDUSERTO = 3 and STATUS = 0"), 1);
        QCOMPARE(count("IDUSERFROM = 1 and IDUSERTO = 2 and STATUS = 0"), 1);
        QCOMPARE(count("IDUSERFROM = 3 and STATUS = 0"), 2);
        // The conversation holds both directions between ANA and BIA, newest last.
        QCOMPARE(tablesOf(tabs).TbMessages.recordCount(), 4);
        QCOMPARE(tablesOf(tabs).TbMessages.recNo(), 3);

        selectContact(caio);
        QCOMPARE(unreadShownFor(*window, caio), 0);
        QCOMPARE(count("IDUSERFROM = 3 and STATUS = 0"), 0);
        QCOMPARE(tablesOf(tabs).TbMessages.recordCount(), 3);

        // A message stored before its event is handled: the list still shows no unread one from
        // CAIO, yet selecting him marks it read, and the conversation shows it read.
        selectContact(bia);
        receive(caio, ana, "ainda sem aviso");
        QCOMPARE(unreadShownFor(*window, caio), 0);
        selectContact(caio);
        QCOMPARE(count("IDUSERFROM = 3 and STATUS = 0"), 0);
        QCOMPARE(tablesOf(tabs).TbMessages.recordCount(), 4);
        QCOMPARE(tablesOf(tabs)
                     .TbMessages.allRows()
                     .last()
                     .at(tablesOf(tabs).TbMessages.fieldIndex("STATUS"))
                     .toInt(),
                 1);
    }

    void sendingStoresTheTextUnchanged() {
        QTest::keyClicks(entry, "   ");
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->toPlainText(), QString());
        TTabs reader;
        connectTabs(reader);
        tablesOf(reader).TbAux1.sql = {
            "Select * From TBMESSAGES Where IDUSERFROM = 1 and IDUSERTO = 2 Order By ID Desc"};
        tablesOf(reader).TbAux1.open();
        QCOMPARE(tablesOf(reader).TbAux1.asString("CONTENT"), QString("   "));
        QCOMPARE(tablesOf(reader).TbAux1.asInteger("STATUS"), 0);
        QVERIFY(tablesOf(reader).TbAux1.isNull("IDRESP"));
        QCOMPARE(tablesOf(tabs).TbMessages.asInteger("ID"), tablesOf(reader).TbAux1.asInteger("ID"));
        QCOMPARE(tablesOf(tabs).TbMessages.recNo(), tablesOf(tabs).TbMessages.recordCount() - 1);
        QCOMPARE(tablesOf(tabs).TbMessages.asString("USERFROM"), QString("ANA"));
    }

    void keysThatDoNotSend_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("empty entry") << "" << int(Qt::NoModifier);
        QTest::newRow("Shift+Enter") << "linha" << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Enter") << "linha" << int(Qt::ControlModifier);
        QTest::newRow("Alt+Enter") << "linha" << int(Qt::AltModifier);
    }
    void keysThatDoNotSend() {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        const int before = count("1=1");
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(count("1=1"), before);
        QVERIFY(entry->toPlainText().startsWith(text));
    }

    void textTheDatabaseCannotStoreIsRefusedAndKept_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refused");
        QTest::newRow("symbol") << "olá ☺"
                                << "☺";
        QTest::newRow("emoji outside the 16-bit range: the whole character") << "oi 😀 tudo"
                                                                             << "😀";
    }
    void textTheDatabaseCannotStoreIsRefusedAndKept() {
        QFETCH(QString, text);
        QFETCH(QString, refused);
        const int before = count("1=1");
        QString shown;
        answerNextBox([&](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        entry->setPlainText(text);
        window->BtEnviarClick();
        QVERIFY2(shown.contains("\"" + refused + "\""), qPrintable(shown));
        QCOMPARE(entry->toPlainText(), text);
        QCOMPARE(count("1=1"), before);
    }

    void theEntryStopsAtTheColumnSize() {
        entry->setPlainText(QString(1200, 'a'));
        QCOMPARE(entry->toPlainText().size(), 1000);
    }

    void anIncomingMessageWithTheWindowShown() {
        QSignalSpy alerts(&window->inbox().EaTbMessages(), &db::EventListener::alert);
        receive(bia, caio, "não é para ANA");
        receive(caio, ana, "novidade");
        QVERIFY(waitFor([&] { return unreadShownFor(*window, caio) == 3; }));
        // BIA stays selected and her conversation is read again; no notification is raised.
        QCOMPARE(window->TbUsuarios.asInteger("ID"), bia);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(count("IDUSERFROM = 3 and STATUS = 0"), 3);
    }

    // Messages that come in take in the conversation's new rows only, in one transaction of at
    // most three statements: the marking, the new rows, and the counts when one changed. A row
    // committed after one with a higher ID still shows, in its place.
    void incomingMessagesTakeInOnlyTheNewRows() {
        QCOMPARE(window->TbUsuarios.asInteger("ID"), bia);
        db::Connection& connection = tablesOf(tabs).ConQuolla;
        const auto oneIncoming = [&](const std::function<void()>& commit,
                                     const std::function<bool()>& shown) {
            const quint64 before = connection.statementsRun();
            commit();
            QVERIFY(waitFor(shown));
            QTest::qWait(200);
            QVERIFY2(connection.statementsRun() - before <= 3,
                     qPrintable(QString("%1 statements").arg(connection.statementsRun() - before)));
        };
        const auto shows = [&](int id) { return messageIds(tabs.conversationRows()).contains(id); };

        TTabs biaStation;
        connectTabs(biaStation);
        // BIA draws an ID and writes; ANA sends meanwhile (a higher ID, shown at once); BIA commits.
        const int early = storeUncommitted(biaStation, bia, ana, "escrita antes");
        QTest::keyClicks(entry, "enviada no meio");
        QTest::keyClick(entry, Qt::Key_Return);
        const int sentMeanwhile = tablesOf(tabs).TbMessages.asInteger("ID");
        QVERIFY(sentMeanwhile > early);
        oneIncoming([&] { tablesOf(biaStation).TrTbAux1.commit(); }, [&] { return shows(early); });
        // Two senders interleaved: BIA twice, CAIO between, each handled on its own.
        for (const int sender : {bia, caio, bia}) {
            const int id = storeUncommitted(biaStation, sender, ana, "intercalada");
            oneIncoming([&] { tablesOf(biaStation).TrTbAux1.commit(); },
                        [&] { return sender == bia ? shows(id) : unreadShownFor(*window, caio) == 3; });
        }
        QCOMPARE(messageIds(tabs.conversationRows()), storedConversation(ana, bia));
        QCOMPARE(tablesOf(tabs).TbMessages.recNo(), tablesOf(tabs).TbMessages.recordCount() - 1);
        QCOMPARE(count("IDUSERFROM = 2 and IDUSERTO = 1 and STATUS = 0"), 0);
        QCOMPARE(unreadShownFor(*window, bia), 0);
        QCOMPARE(count("IDUSERFROM = 3 and IDUSERTO = 1 and STATUS = 0"), 3);
    }

    void anIncomingMessageWithTheWindowInTheTray() {
        dunstctl({"close-all"});
        window->ApplicationEvents1Minimize();
        receive(caio, ana, "chegou");
        QVERIFY(waitFor([&] { return window->TbUsuarios.asInteger("ID") == caio; }));
        QCOMPARE(count("IDUSERFROM = 3 and STATUS = 0"), 0);
        QVERIFY(waitFor([] { return readNotifyFile("shown.log").contains("Nova Mensagem de CAIO!"); }));
        QVERIFY(waitFor([] { return dunstctl({"count", "displayed"}) == "1"; }));

        dunstctl({"action", "0"});
        QVERIFY(waitFor([&] { return window->isVisible() && !window->isMinimized(); }));
    }

    // Another workstation creates a colleague, who writes at once: the client listens for the
    // new user, the count rises, and reading the conversation clears it.
    void aUserCreatedWhileTheClientRunsIsHeard() {
        const int dora = 4;
        execute({QString("Insert Into TBUSUARIOS Values (%1, 'DORA', '%2', 1, 'U')")
                     .arg(dora)
                     .arg(passwordDigest("x"))});
        QVERIFY(waitFor([&] {
            return window->inbox().EaTbMessages().names().contains(schema::newMessageEvent(ana, dora)) &&
                   unreadShownFor(*window, dora) == 0;
        }));
        receive(dora, ana, "cheguei");
        receive(dora, ana, "alguém aí?");
        QVERIFY(waitFor([&] { return unreadShownFor(*window, dora) == 2; }));
        QCOMPARE(window->TbUsuarios.asInteger("ID"), bia);
        selectContact(dora);
        QVERIFY(waitFor([&] { return unreadShownFor(*window, dora) == 0; }));
        QCOMPARE(count("IDUSERFROM = 4 and STATUS = 0"), 0);
    }

    void afterAUserSwitchOnlyTheNewUsersEventsArrive() {
        answerNextBox([](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            answerNextModal([](QWidget* login) {
                QTest::keyClicks(login->findChild<QLineEdit*>("EdUsuario"), "BIA");
                QTest::keyClicks(login->findChild<QLineEdit*>("EdSenha"), "x");
                login->findChild<QPushButton*>("BtEntrar")->click();
            });
        });
        window->rocarUsurio1Click();
        QCOMPARE(UsuarioAtual.ID, bia);
        QSignalSpy alerts(&window->inbox().EaTbMessages(), &db::EventListener::alert);
        receive(caio, ana, "para a ANA");
        receive(caio, bia, "para a BIA");
        QVERIFY(alerts.wait(waitMs));
        QTest::qWait(300);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().at(0).toString(), QString("NewMsg2_3"));
    }
};

int main(int argc, char** argv) {
    // The notifications go to the test's own dunst.
    qputenv("DBUS_SESSION_BUS_ADDRESS", readNotifyFile("bus-address").trimmed().toUtf8());
    GuardedApplication app(argc, argv);
    TestConversation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_conversation.moc"
