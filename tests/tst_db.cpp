// The Firebird access layer and the data module against the private server.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"

#include "common/PasswordDigest.h"
#include "common/Schema.h"
#include "platform/db/EventListener.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

class TestDb : public QObject {
    Q_OBJECT

private:
    TTabs tabs;

    int insertUser(const QString& name) {
        tablesOf(tabs).TbUsuarios.sql = schema::userMaintenanceList();
        tablesOf(tabs).TbUsuarios.open();
        tablesOf(tabs).TbUsuarios.append();
        tablesOf(tabs).TbUsuarios.setValue("USUARIO", name);
        tablesOf(tabs).TbUsuarios.setValue("SENHA", passwordDigest("x"));
        tablesOf(tabs).TbUsuarios.setValue("NIVEL", 1);
        tablesOf(tabs).TbUsuarios.setValue("TIPOUSUARIO", "U");
        tablesOf(tabs).TbUsuarios.post();
        return tablesOf(tabs).TbUsuarios.asInteger("ID");
    }

    QVariant scalar(const QStringList& sql) {
        if (tablesOf(tabs).TrTbAux1.active())
            tablesOf(tabs).TrTbAux1.commit();
        tablesOf(tabs).TbAux1.sql = sql;
        tablesOf(tabs).TbAux1.open();
        const QVariant value = tablesOf(tabs).TbAux1.allRows().value(0).value(0);
        tablesOf(tabs).TrTbAux1.commit();
        return value;
    }

private slots:
    void initTestCase() {
        clearTables();
        connectTabs(tabs);
    }

    void usersWriteBackRoundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("changedName");
        QTest::newRow("accents") << "JOÃO DA CONCEIÇÃO"
                                 << "ÁÉÍÓÚ ÂÊÔ ÀÜ Ç";
        QTest::newRow("quote in the name") << "D'ÁVILA"
                                           << "O'BRIEN''S";
        QTest::newRow("Windows-1252 letters above Latin-1") << "€ ŠŽ ŒŸ"
                                                            << "“ASPAS” – TRAÇO";
    }
    void usersWriteBackRoundTrip() {
        QFETCH(QString, name);
        QFETCH(QString, changedName);
        const int id = insertUser(name);
        QVERIFY(id > 0);

        tablesOf(tabs).TbUsuarios.open();
        QVERIFY(tablesOf(tabs).TbUsuarios.locate("ID", id));
        QCOMPARE(tablesOf(tabs).TbUsuarios.asString("USUARIO"), name);
        QCOMPARE(tablesOf(tabs).TbUsuarios.asString("TIPOUSUARIO"), QString("U"));
        QCOMPARE(tablesOf(tabs).TbUsuarios.value("QTD").typeId(), QMetaType::LongLong);

        tablesOf(tabs).TbUsuarios.edit();
        tablesOf(tabs).TbUsuarios.setValue("USUARIO", changedName);
        tablesOf(tabs).TbUsuarios.setValue("NIVEL", 3);
        tablesOf(tabs).TbUsuarios.post();
        QCOMPARE(tabs.userName(id), changedName);

        tablesOf(tabs).TbAux1.sql = schema::userByNameForLogin();
        tablesOf(tabs).TbAux1.setParam("USUARIO", changedName);
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.asInteger("ID"), id);
        QCOMPARE(tablesOf(tabs).TbAux1.asInteger("NIVEL"), 3);
        tablesOf(tabs).TrTbAux1.commit();
    }

    void parametersAndMessagesRoundTrip() {
        tablesOf(tabs).TbParGlobais.open();
        tablesOf(tabs).TbParGlobais.append();
        const int id = tablesOf(tabs).TbParGlobais.asInteger("ID");
        const QString rtf = "{\\rtf1\\ansi Atenção: reunião às 15h – sala “Ipê”}";
        tablesOf(tabs).TbParGlobais.setValue("NOME", "EMPRESA AÇÚCAR");
        tablesOf(tabs).TbParGlobais.setValue("MSGCAB_BLOB", rtf);
        tablesOf(tabs).TbParGlobais.setValue("MSGCAB_TIPO", "RE");
        tablesOf(tabs).TbParGlobais.post();
        tablesOf(tabs).TrTbParGlobais.commit();
        tablesOf(tabs).TbParGlobais.open();
        QVERIFY(tablesOf(tabs).TbParGlobais.locate("ID", id));
        QCOMPARE(tablesOf(tabs).TbParGlobais.asString("MSGCAB_BLOB"), rtf);
        QCOMPARE(tablesOf(tabs).TbParGlobais.asString("MSGCAB_TIPO"), QString("RE"));
        QVERIFY(tablesOf(tabs).TbParGlobais.isNull("SMTP_PORTA"));

        tablesOf(tabs).TbAux1.sql = schema::nextMessageIdAndServerTime();
        tablesOf(tabs).TbAux1.open();
        const int messageId = tablesOf(tabs).TbAux1.asInteger("ID");
        const QDateTime serverTime = tablesOf(tabs).TbAux1.asDateTime("DATAHORA");
        tablesOf(tabs).TrTbAux1.commit();
        QVERIFY(serverTime.isValid());

        tablesOf(tabs).TbMessages.sql = schema::conversationRows();
        tablesOf(tabs).TbMessages.open();
        tablesOf(tabs).TbMessages.append();
        tablesOf(tabs).TbMessages.setValue("ID", messageId);
        tablesOf(tabs).TbMessages.setValue("DATA", serverTime);
        // Users that do not exist: the outer joins still list the message.
        tablesOf(tabs).TbMessages.setValue("IDUSERFROM", 999001);
        tablesOf(tabs).TbMessages.setValue("IDUSERTO", 999002);
        tablesOf(tabs).TbMessages.setValue("CONTENT", "   ");
        tablesOf(tabs).TbMessages.setValue("STATUS", 0);
        tablesOf(tabs).TbMessages.post();
        tablesOf(tabs).TbMessages.open();
        QVERIFY(tablesOf(tabs).TbMessages.locate("ID", messageId));
        QCOMPARE(tablesOf(tabs).TbMessages.asString("CONTENT"), QString("   "));
        QCOMPARE(tablesOf(tabs).TbMessages.asDateTime("DATA"), serverTime);
        QVERIFY(tablesOf(tabs).TbMessages.isNull("IDRESP"));
        QVERIFY(tablesOf(tabs).TbMessages.isNull("USERFROM"));
    }

    // A conversation holds both directions in order, names sender and recipient of each row,
    // and still lists the rows of a user whose row is gone, without a name.
    void conversationNamesEachDirectionAndKeepsAGoneUsersRows() {
        const int ana = insertUser("CONVERSA ANA");
        const int bia = insertUser("CONVERSA BIA");
        const int other = insertUser("CONVERSA OUTRA");
        const auto message = [](int id, int from, int to, const QString& when) {
            return QString("Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                           "Values (%1, '%4', %2, %3, 'm%1', 0)")
                .arg(id)
                .arg(from)
                .arg(to)
                .arg(when);
        };
        execute({message(990001, bia, ana, "2026-12-13 10:00:02"),
                 message(990002, ana, bia, "2026-12-13 10:00:01"),
                 message(990003, ana, other, "2026-12-13 10:00:00"),
                 message(990004, bia, ana, "2026-12-13 10:00:02")});
        const auto rows = [this] {
            QStringList shown;
            for (const db::Row& row : tablesOf(tabs).TbMessages.allRows())
                shown << row.at(tablesOf(tabs).TbMessages.fieldIndex("CONTENT")).toString() + ":" +
                             row.at(tablesOf(tabs).TbMessages.fieldIndex("USERFROM")).toString() + ">" +
                             row.at(tablesOf(tabs).TbMessages.fieldIndex("USERTO")).toString();
            return shown;
        };
        tabs.conversation(ana, bia);
        QCOMPARE(rows(),
                 QStringList({"m990002:CONVERSA ANA>CONVERSA BIA", "m990001:CONVERSA BIA>CONVERSA ANA",
                              "m990004:CONVERSA BIA>CONVERSA ANA"}));

        execute({QString("Delete From TBUSUARIOS Where ID = %1").arg(bia)});
        tabs.conversation(ana, bia);
        QCOMPARE(rows(),
                 QStringList({"m990002:CONVERSA ANA>", "m990001:>CONVERSA ANA", "m990004:>CONVERSA ANA"}));
        QVERIFY(tablesOf(tabs)
                    .TbMessages.allRows()
                    .at(0)
                    .at(tablesOf(tabs).TbMessages.fieldIndex("USERTO"))
                    .isNull());
    }

    // The grids follow a query's rows: a reopened query tells them once, with the new rows in
    // place, and a statement that fails leaves the query closed and says so.
    // A row inserted in one step reaches the views once, already stored; one the database
    // refuses leaves the query and its views as they were.
    void insertingTellsViewsOnceAndAFailureLeavesTheRowsAlone() {
        const int ana = insertUser("INSERE ANA");
        const int bia = insertUser("INSERE BIA");
        tabs.conversation(ana, bia);
        const QMap<QString, QVariant> message = {{"ID", scalar(schema::nextId("GN_TBMESSAGES_ID")).toInt()},
                                                 {"DATA", QDateTime(QDate(2026, 12, 13), QTime(9, 0))},
                                                 {"CONTENT", "uma vez"},
                                                 {"STATUS", 0},
                                                 {"IDUSERFROM", ana},
                                                 {"IDUSERTO", bia}};
        QSignalSpy changes(&tablesOf(tabs).TbMessages, &db::RowSource::dataChanged);
        QString storedWhenTold;
        connect(&tablesOf(tabs).TbMessages, &db::RowSource::dataChanged, this,
                [&] { storedWhenTold = tablesOf(tabs).TbMessages.asString("USERFROM"); });
        tablesOf(tabs).TbMessages.insert(message);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(storedWhenTold, QString("INSERE ANA"));
        QCOMPARE(tablesOf(tabs).TbMessages.recordCount(), 1);
        QCOMPARE(tablesOf(tabs).TbMessages.recNo(), 0);
        QCOMPARE(tablesOf(tabs).TbMessages.state(), db::Query::State::Browse);

        changes.clear();
        QVERIFY_THROWS_EXCEPTION(db::DbError, tablesOf(tabs).TbMessages.insert(message));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(tablesOf(tabs).TbMessages.recordCount(), 1);
        QCOMPARE(tablesOf(tabs).TbMessages.recNo(), 0);
        QCOMPARE(tablesOf(tabs).TbMessages.state(), db::Query::State::Browse);
        disconnect(&tablesOf(tabs).TbMessages, &db::RowSource::dataChanged, this, nullptr);
        if (tablesOf(tabs).TrTbMessages.active())
            tablesOf(tabs).TrTbMessages.rollback();
        QCOMPARE(scalar({"Select Count(*) From TBMESSAGES Where CONTENT = 'uma vez'"}).toInt(), 1);
    }

    void reopeningTellsViewsOnceAndAFailureClosesTheQuery() {
        tablesOf(tabs).TbAux1.sql = schema::allUserIds();
        tablesOf(tabs).TbAux1.open();
        QSignalSpy changes(&tablesOf(tabs).TbAux1, &db::RowSource::dataChanged);
        int rowsWhenTold = -1;
        connect(&tablesOf(tabs).TbAux1, &db::RowSource::dataChanged, this,
                [&] { rowsWhenTold = tablesOf(tabs).TbAux1.recordCount(); });
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(rowsWhenTold, tablesOf(tabs).TbAux1.recordCount());
        QVERIFY(rowsWhenTold > 0);

        changes.clear();
        tablesOf(tabs).TbAux1.sql = {"Select ID From NO_SUCH_TABLE"};
        QVERIFY_THROWS_EXCEPTION(db::DbError, tablesOf(tabs).TbAux1.open());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!tablesOf(tabs).TbAux1.active());
        QCOMPARE(rowsWhenTold, 0);
        disconnect(&tablesOf(tabs).TbAux1, &db::RowSource::dataChanged, this, nullptr);
        if (tablesOf(tabs).TrTbAux1.active())
            tablesOf(tabs).TrTbAux1.rollback();
    }

    // A transaction that has only read is read-only; the first write moves to a writing one,
    // which keeps both what it wrote and the rows read before it.
    void readingTransactionsGiveWayToAWritingOne() {
        const QStringList readOnlyNow = {"Select MON$READ_ONLY From MON$TRANSACTIONS",
                                         "Where MON$TRANSACTION_ID = CURRENT_TRANSACTION"};
        const int id = insertUser("LEITURA");
        tablesOf(tabs).TbAux1.sql = readOnlyNow;
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.allRows().value(0).value(0).toInt(), 1);
        tablesOf(tabs).TbAux1.sql = schema::userName();
        tablesOf(tabs).TbAux1.setParam("ID", id);
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.asString("USUARIO"), QString("LEITURA"));

        tablesOf(tabs).TbAux1.sql = {"Update TBUSUARIOS Set NIVEL = 7 Where ID = :ID"};
        tablesOf(tabs).TbAux1.execSql();
        tablesOf(tabs).TbAux1.sql = readOnlyNow;
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.allRows().value(0).value(0).toInt(), 0);
        tablesOf(tabs).TrTbAux1.commit();
        QCOMPARE(scalar({"Select NIVEL From TBUSUARIOS Where ID = " + QString::number(id)}).toInt(), 7);

        // A query whose transaction ends with its statement reads in a read-only one too.
        tablesOf(tabs).TbMessages.sql = readOnlyNow;
        tablesOf(tabs).TbMessages.open();
        QCOMPARE(tablesOf(tabs).TbMessages.allRows().value(0).value(0).toInt(), 1);
        QVERIFY(!tablesOf(tabs).TrTbMessages.active());
    }

    // Rows taken into an open query go where its order puts them, and a row it holds is replaced;
    // every statement sent counts once, a commit none.
    void mergedRowsTakeTheirPlacesAndStatementsAreCounted() {
        const int ana = insertUser("JUNTA ANA");
        const int bia = insertUser("JUNTA BIA");
        const auto store = [&](int minute, const QString& text) {
            const int id = scalar(schema::nextId("GN_TBMESSAGES_ID")).toInt();
            tablesOf(tabs).TbAux1.sql = {
                "Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS)",
                "Values (:ID, :DATA, :DE, :PARA, :TEXTO, 0)"};
            tablesOf(tabs).TbAux1.setParam("ID", id);
            tablesOf(tabs).TbAux1.setParam("DATA", QDateTime(QDate(2026, 12, 13), QTime(9, minute)));
            tablesOf(tabs).TbAux1.setParam("DE", bia);
            tablesOf(tabs).TbAux1.setParam("PARA", ana);
            tablesOf(tabs).TbAux1.setParam("TEXTO", text);
            tablesOf(tabs).TbAux1.execSql();
            tablesOf(tabs).TrTbAux1.commit();
            return id;
        };
        store(10, "primeira");
        const int shownLast = store(30, "segunda");
        tabs.conversation(ana, bia);
        db::Query& messages = tablesOf(tabs).TbMessages;
        // A row with a lower ID written at a later minute, one written in between, and a held one
        // changed meanwhile.
        const int newer = store(40, "quarta");
        const int between = store(20, "entre");
        execute({"Update TBMESSAGES Set CONTENT = 'mudou' Where ID = " + QString::number(shownLast)});
        const quint64 statementsBefore = tablesOf(tabs).ConQuolla.statementsRun();
        QSignalSpy changes(&messages, &db::RowSource::dataChanged);
        messages.setParam("ULTIMO", shownLast);
        messages.merge({"Select * From (" + schema::conversationBetween().join('\n') +
                        ") Where ID >= :ULTIMO or ID = " + QString::number(between)},
                       tablesOf(tabs).TrTbAux1, {"DATA", "ID"});
        tablesOf(tabs).TrTbAux1.commit();
        QCOMPARE(tablesOf(tabs).ConQuolla.statementsRun() - statementsBefore, quint64(1));
        QCOMPARE(changes.count(), 1);
        QStringList contents;
        for (const db::Row& row : messages.allRows())
            contents << row[messages.fieldIndex("CONTENT")].toString();
        QCOMPARE(contents, QStringList({"primeira", "entre", "mudou", "quarta"}));
        QCOMPARE(messages.recNo(), 3);
        QCOMPARE(messages.asInteger("ID"), newer);
        QCOMPARE(messages.asString("USERFROM"), QString("JUNTA BIA"));
    }

    void cancelledNewRowsStillConsumeTheGenerator() {
        tablesOf(tabs).TbUsuarios.sql = schema::userMaintenanceList();
        tablesOf(tabs).TbUsuarios.open();
        tablesOf(tabs).TbUsuarios.append();
        const int first = tablesOf(tabs).TbUsuarios.asInteger("ID");
        tablesOf(tabs).TbUsuarios.cancel();
        tablesOf(tabs).TbParGlobais.open();
        tablesOf(tabs).TbParGlobais.append();
        QCOMPARE(tablesOf(tabs).TbParGlobais.asInteger("ID"), first + 1);
        tablesOf(tabs).TbParGlobais.cancel();
        tablesOf(tabs).TrTbParGlobais.rollback();
        tablesOf(tabs).TbUsuarios.append();
        QCOMPARE(tablesOf(tabs).TbUsuarios.asInteger("ID"), first + 2);
        tablesOf(tabs).TbUsuarios.cancel();
        QCOMPARE(scalar(schema::nextUserId()).toInt(), first + 3);
    }

    void scratchQueryBindsNamesAndReadsZeroFromNoRow_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact name with a quote") << "O'NEIL" << true;
        QTest::newRow("lower case is another name") << "o'neil" << false;
        QTest::newRow("injection attempt") << "X' OR '1'='1" << false;
        QTest::newRow("unknown") << "NINGUÉM" << false;
    }
    void scratchQueryBindsNamesAndReadsZeroFromNoRow() {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        static const int id = insertUser("O'NEIL");
        tablesOf(tabs).TbAux1.sql = schema::userByNameForAutomaticLogin();
        tablesOf(tabs).TbAux1.setParam("USUARIO", typed);
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.asInteger("ID"), found ? id : 0);
        QCOMPARE(tablesOf(tabs).TbAux1.asString("SENHA").isEmpty(), !found);
        tablesOf(tabs).TrTbAux1.commit();
    }

    // Refused with a message that names what is wrong, never the server's own error; the
    // pending row keeps what was typed.
    void textTheDatabaseCannotStoreIsRefusedAndKept_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("explained");
        QTest::newRow("character outside Windows-1252") << "ANA 日本"
                                                        << "\"日\"";
        QTest::newRow("character of two UTF-16 units") << "ANA 😀"
                                                       << "\"😀\"";
        QTest::newRow("longer than the column") << "ABCDEFGHIJKLMNOPQRSTUVWXY"
                                                << "tem 25 caracteres; o campo aceita no máximo 20";
    }
    void textTheDatabaseCannotStoreIsRefusedAndKept() {
        QFETCH(QString, name);
        QFETCH(QString, explained);
        tablesOf(tabs).TbUsuarios.sql = schema::userMaintenanceList();
        tablesOf(tabs).TbUsuarios.open();
        tablesOf(tabs).TbUsuarios.append();
        tablesOf(tabs).TbUsuarios.setValue("USUARIO", name);
        tablesOf(tabs).TbUsuarios.setValue("SENHA", "x");
        tablesOf(tabs).TbUsuarios.setValue("NIVEL", 1);
        tablesOf(tabs).TbUsuarios.setValue("TIPOUSUARIO", "U");
        QString message;
        try {
            tablesOf(tabs).TbUsuarios.post();
        } catch (const db::DbError& error) {
            message = error.message();
        }
        QVERIFY2(message.contains(explained), qPrintable(message));
        QCOMPARE(tablesOf(tabs).TbUsuarios.state(), db::Query::State::Insert);
        QCOMPARE(tablesOf(tabs).TbUsuarios.asString("USUARIO"), name);
        tablesOf(tabs).TbUsuarios.cancel();
    }

    void eventsReachOnlyTheirRecipient() {
        // Seventeen names: the sender's lies in the second block of the registration.
        QStringList forUser3;
        for (int sender = 100; sender < 116; ++sender)
            forUser3 << QString("NewMsg3_%1").arg(sender);
        forUser3 << "NewMsg3_7";
        db::EventListener listener3(tablesOf(tabs).ConQuolla);
        listener3.setNames(forUser3);
        listener3.setActive(true);

        TTabs otherTabs;
        connectTabs(otherTabs);
        db::EventListener listener5(tablesOf(otherTabs).ConQuolla);
        listener5.setNames({"NewMsg5_7", "NewMsg5_3"});
        listener5.setActive(true);
        QSignalSpy spy3(&listener3, &db::EventListener::alert);
        QSignalSpy spy5(&listener5, &db::EventListener::alert);

        for (int message = 1; message <= 2; ++message) {
            execute({QString("Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                             "Values (%1, 7, 3, 'oi', 0)")
                         .arg(1000 + message)});
            QVERIFY(spy3.wait(5000));
            QCOMPARE(spy3.takeFirst().at(0).toString(), QString("NewMsg3_7"));
        }
        QTest::qWait(300);
        QVERIFY(spy3.isEmpty());
        QVERIFY(spy5.isEmpty());
    }

    // Forty names make three registration blocks (15, 15 and 10). Senders sit at the start, the
    // middle and the end of every block, and write one at a time and all at once: first with
    // no renewal of the registration, then with a renewal every 50 ms, so that messages are
    // also posted while a renewal runs.
    void everyEventOfEveryBlockArrivesWithFortyUsers_data() {
        QTest::addColumn<int>("renewalMs");
        QTest::newRow("no renewal") << 3600000;
        QTest::newRow("renewal every 50 ms") << 50;
    }
    void everyEventOfEveryBlockArrivesWithFortyUsers() {
        QFETCH(int, renewalMs);
        constexpr int firstSender = 200;
        QStringList names;
        for (int sender = firstSender; sender < firstSender + 40; ++sender)
            names << QString("NewMsg3_%1").arg(sender);
        tablesOf(tabs).ConQuolla.setCheckInterval(renewalMs);
        db::EventListener listener(tablesOf(tabs).ConQuolla);
        listener.setNames(names);
        listener.setActive(true);
        QMap<QString, int> received;
        connect(&listener, &db::EventListener::alert,
                [&](const QString& name, int count) { received[name] += count; });

        QMap<QString, int> sent;
        static int nextId = 3000;
        const auto insertFrom = [&](int sender) {
            sent[QString("NewMsg3_%1").arg(sender)] += 1;
            return QString("Insert Into TBMESSAGES (ID, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                           "Values (%1, %2, 3, 'oi', 0)")
                .arg(nextId++)
                .arg(sender);
        };
        const auto allArrived = [&] { return QTest::qWaitFor([&] { return received == sent; }, 10000); };
        QTest::qWait(200);

        for (int position : {0, 7, 14, 15, 22, 29, 30, 35, 39}) {
            execute({insertFrom(firstSender + position)});
            QVERIFY2(allArrived(), qPrintable(QString("alone, position %1").arg(position)));
        }
        QStringList oneCommit;
        for (int position = 0; position < 40; ++position)
            oneCommit << insertFrom(firstSender + position);
        execute(oneCommit);
        QVERIFY2(allArrived(), "forty in one commit");
        for (int round = 0; round < 3; ++round) {
            for (int position = 0; position < 40; ++position)
                execute({insertFrom(firstSender + position)});
        }
        QVERIFY2(allArrived(), "forty senders, one commit each, three rounds");
        QTest::qWait(300);
        QCOMPARE(received, sent);
        tablesOf(tabs).ConQuolla.setCheckInterval(5000);
    }
};

QTEST_MAIN(TestDb)
#include "tst_db.moc"
