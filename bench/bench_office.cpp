// An office under load and faults: workstations, each a process of its own with its own
// connection and event listener, send messages to one another as fast as the system takes
// them, while a relay in front of the server cuts every link (the event channel too) a given
// number of times. A workstation answers a lost connection as a person choosing "Aguardar"
// does: the layer reconnects and repeats the operation. At the end the figures are printed and
// the invariants checked: nothing told "stored" is missing, nothing is stored twice, and every
// recipient's view holds every message addressed to it after the reload that follows the
// last reconnection.
//
//   bench_office [--workstations N] [--messages N] [--cuts N] [--clear] [--direct] [--deadline SECONDS]
//
// Runs against the private server on 127.0.0.1 (QUOLLA_FB_PORT, default 3155, and its event
// port QUOLLA_FB_AUX_PORT, default 3156); the relay listens on 127.0.0.2 on both port numbers,
// because the client library reaches the event port at the host it used for the main port.
// Exits with 1 when an invariant fails or a workstation hangs.
#include "common/PasswordDigest.h"
#include "common/Schema.h"
#include "platform/db/Connection.h"
#include "platform/db/EventListener.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TcpRelay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Both relays bind this address, each listening on the same port number as the server port it
// forwards to; workstations reach the server through it unless --direct is given.
const QHostAddress relayAddress("127.0.0.2");
// Length of each cut. It is checked on the driver's 100 ms cutter ticks, so a link stays down from
// 300 to roughly 400 ms.
constexpr int outageMs = 300;
// The recover handler sleeps this long in the workstation's own thread before answering Retry, so
// nothing else in that workstation runs meanwhile.
constexpr int answerDelayMs = 50;
// After every workstation has said "done" and the links are restored, the driver waits this long
// before "finish", so pending alerts can still be handled.
constexpr int quietAfterSendingMs = 2000;

int portFromEnvironment(const char* name, int fallback) {
    // 0 from an unset or non-numeric variable, like a zero or negative value, selects the
    // fallback.
    const int port = qEnvironmentVariableIntValue(name);
    return port > 0 ? port : fallback;
}

// Monotonic time, comparable between the processes of one machine.
qint64 nowNs() {
    // Nanoseconds; runOffice subtracts a sender's stored time from a recipient's event time, the
    // two taken in different processes.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Resident size in kB: the second field of /proc/self/statm counts resident pages, so 5000 pages
// of 4096 bytes give 20000 kB; 0 when the file cannot be read or has too few fields.
qint64 residentKb() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) / 1024 : 0;
}

void configure(db::Connection& connection, const QString& host, int port) {
    db::ConnectionParams& params = connection.params();
    params.clear();
    params.add("CharacterSet", "WIN1252");
    params.add("Server", host);
    params.add("Port", QString::number(port));
    params.add("Database", "C:\\Quolla\\Messenger\\QuollaMessenger.fdb");
    params.add("User_name", "SYSDBA");
    params.add("Password", "plumbvane");
}

// Two digits, zero padded: index 0 gives "estacao01", index 9 "estacao10". The name serves as user
// name, as the source of the password digest and as the result file's name.
QString workstationName(int index) {
    return QString("estacao%1").arg(index + 1, 2, 10, QChar('0'));
}

// One workstation: the data module's connection, queries and event listener, driven the way
// the main window drives them. The driver talks to it through its standard input and output.
class Workstation : public QObject {
public:
    // Members are built in declaration order, so conn exists before the transactions, queries and
    // listener that take it by reference; the seed makes each workstation's choice of contacts and
    // burst lengths repeatable.
    Workstation(const QString& userName, const QString& host, int port, int quota, quint32 seed,
                const QString& resultPath)
        : userName(userName), quota(quota), random(seed), resultPath(resultPath),
          trTbUsuarios(conn, db::Transaction::Ending::AfterStatement),
          trTbMessages(conn, db::Transaction::Ending::AfterStatement),
          trTbAux1(conn, db::Transaction::Ending::Explicit), tbUsuarios(conn, trTbUsuarios, "TbUsuarios"),
          tbMessages(conn, trTbMessages, "TbMessages"), tbAux1(conn, trTbAux1, "TbAux1"), listener(conn) {
        configure(conn, host, port);
        tbMessages.updateStatements = schema::messagesWriteBack();
        // The person at the workstation answers "Aguardar" after a moment.
        conn.setRecoverHandler([](QObject*, const db::DbError&) {
            QThread::msleep(answerDelayMs);
            return db::RecoverAction::Retry;
        });
        // The alert's count is dropped: one handling per alert, and takeInNewerRows reads every
        // newer row however many messages the alert stands for.
        connect(&listener, &db::EventListener::alert, this,
                [this](const QString& name, int) { EaTbMessagesAlert(name); });
    }

    void start() {
        // Order matters: login needs the open connection, the event names and the contact list
        // need userId, and the names are set before the listener is switched on.
        conn.open();
        login();
        MontaEventos();
        listener.setActive(true);
        tbUsuarios.sql = schema::contactList();
        tbUsuarios.setParam("USUARIO", userId);
        tbUsuarios.open();
        for (const db::Row& row : tbUsuarios.allRows())
            contacts << row.value(tbUsuarios.fieldIndex("ID")).toInt();
        selectContact(contacts.first(), Counts::ReadAgain);
        // Taken after the first contact list and conversation are loaded, so later samples show
        // growth from a loaded view.
        rssStart = residentKb();
        say("ready");
        // The command notifier is installed only after "ready", and the driver sends "go" only
        // once every workstation has said "ready".
        commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(commands.get(), &QSocketNotifier::activated, this, &Workstation::readCommands);
    }

private:
    void say(const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    // Reads what stdin holds, up to 256 bytes. End of input or a read error means the driver is
    // gone and ends the process with exit code 1. Bytes are gathered until a newline; a partial
    // command waits for the next read, and unknown commands are ignored.
    void readCommands() {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            commands->setEnabled(false);
            QCoreApplication::exit(1);
            return;
        }
        pendingInput += QByteArray(buffer, int(size));
        for (qsizetype end; (end = pendingInput.indexOf('\n')) >= 0;) {
            const QByteArray command = pendingInput.left(end);
            pendingInput.remove(0, end + 1);
            // "go" starts the send loop from the event loop rather than inside this handler; each
            // sendNext then schedules the next.
            if (command == "go")
                QTimer::singleShot(0, this, &Workstation::sendNext);
            else if (command == "finish")
                finish();
        }
    }

    // A userId of 0 after the lookup is taken as an unknown user and throws, which ends start()
    // and the process with exit code 1.
    void login() {
        tbAux1.sql = schema::userByNameForLogin();
        tbAux1.setParam("USUARIO", userName);
        tbAux1.open();
        userId = tbAux1.asInteger("ID");
        trTbAux1.commit();
        if (userId == 0)
            throw db::DbError("no user " + userName);
    }

    // One event name per user ID the server lists, own ID first: for user 12 and another user 7,
    // "NewMsg12_7". EaTbMessagesAlert later reads the sender from the part after the underscore.
    void MontaEventos() {
        QStringList names;
        tbAux1.sql = schema::allUserIds();
        tbAux1.open();
        for (const db::Row& row : tbAux1.allRows())
            names << QString("NewMsg%1_%2").arg(userId).arg(row.value(0).toInt());
        trTbAux1.commit();
        listener.setNames(names);
    }

    // ReadAgain always reopens the contact list; ReadAgainIfChanged does so only when the list
    // shown gives the contact unread messages.
    enum class Counts { ReadAgain, ReadAgainIfChanged };

    // The selection of a contact: its messages marked read and the conversation reloaded; the
    // contact list is read again when it showed unread messages from the contact, or when asked.
    void selectContact(int contact, Counts counts) {
        // Decided before markRead, from the list as last read rather than the database. selected
        // is set before the steps that may throw, so after a failure here sendNext still sends,
        // and BtEnviarClick opens the conversation if it is not active.
        const bool countChanges = counts == Counts::ReadAgain || shownUnread(contact) > 0;
        selected = contact;
        markRead(contact);
        openConversation(contact);
        if (countChanges)
            tbUsuarios.open();
    }

    void markRead(int contact) {
        // The update may leave trTbAux1 active; it is committed here at once, while showIncoming
        // commits it only after its reads.
        markReadUncommitted(contact);
        if (trTbAux1.active())
            trTbAux1.commit();
    }

    void markReadUncommitted(int contact) {
        // A transaction left open, for instance by a failed step, is rolled back so the update
        // runs in a fresh one. Parameters are cleared because tbAux1 also runs the login,
        // event-name and message-ID queries.
        if (trTbAux1.active())
            trTbAux1.rollback();
        tbAux1.sql = schema::markConversationRead();
        tbAux1.clearParams();
        tbAux1.setParam("USUARIO", userId);
        tbAux1.setParam("CONTATO", contact);
        tbAux1.execSql();
    }

    qlonglong shownUnread(int contact) const {
        // A linear search of the rows loaded; 0 when the contact is not listed.
        const int idColumn = tbUsuarios.fieldIndex("ID");
        const int countColumn = tbUsuarios.fieldIndex("QTD");
        for (const db::Row& row : tbUsuarios.allRows()) {
            if (row.value(idColumn).toInt() == contact)
                return row.value(countColumn).toLongLong();
        }
        return 0;
    }

    // The selection's path: the conversation in its own statement-ending transaction.
    void openConversation(int contact) { openConversation(contact, trTbMessages); }

    void openConversation(int contact, db::Transaction& transaction) {
        tbMessages.sql = schema::conversationBetween();
        tbMessages.setParam("USUARIO", userId);
        tbMessages.setParam("CONTATO", contact);
        // showIncoming passes trTbAux1 so this read commits together with the mark-read update.
        // Every open is followed by absorbConversation, so rows shown by any path count as seen.
        tbMessages.open(transaction);
        absorbConversation();
    }

    // The rows of the open conversation that it does not show yet, put in their places.
    void takeInNewerRows() {
        // ULTIMO becomes the highest ID shown, 0 for an empty conversation: with IDs 40, 57 and 51
        // it is 57. The merge runs in trTbAux1, inside showIncoming's single commit; USUARIO and
        // CONTATO stay as the last open set them.
        const int idColumn = tbMessages.fieldIndex("ID");
        int newest = 0;
        for (const db::Row& row : tbMessages.allRows())
            newest = std::max(newest, row.value(idColumn).toInt());
        tbMessages.setParam("ULTIMO", newest);
        tbMessages.merge(schema::conversationNewerRows(), trTbAux1, {"DATA", "ID"});
        absorbConversation();
    }

    // The messages addressed to this workstation that its view now shows.
    void absorbConversation() {
        // Only rows addressed to this user count, each once thanks to seen. While an alert is
        // handled reactingSince is non-zero, so rows first shown then get the handling's start
        // time; rows first shown by a selection or by the final reload get none.
        const int idColumn = tbMessages.fieldIndex("ID");
        const int toColumn = tbMessages.fieldIndex("IDUSERTO");
        for (const db::Row& row : tbMessages.allRows()) {
            const int id = row.value(idColumn).toInt();
            if (row.value(toColumn).toInt() != userId || seen.contains(id))
                continue;
            seen.insert(id);
            if (reactingSince)
                firstSeenByEvent.emplace_back(id, reactingSince);
        }
    }

    void sendNext() {
        // The quota counts attempts, failed ones included, since sent grows at the start of
        // BtEnviarClick. Once it is reached no further send is scheduled.
        if (sent == quota) {
            rssAfterSending = residentKb();
            say("done");
            return;
        }
        // A new burst: a random contact and 1 to 4 messages, since bounded(4u) gives 0 to 3.
        if (burstLeft == 0) {
            target = contacts[int(random.bounded(quint32(contacts.size())))];
            burstLeft = 1 + int(random.bounded(4u));
        }
        --burstLeft;
        try {
            // A failed selection is noted but not counted as a failed send.
            if (selected != target)
                selectContact(target, Counts::ReadAgainIfChanged);
        } catch (const std::exception& error) {
            noteFailure(error);
        }
        if (selected == target) {
            try {
                BtEnviarClick();
            } catch (const std::exception& error) {
                ++failedSends;
                noteFailure(error);
            }
        }
        // Checked after every attempt, so it is taken again while sent stays at half the quota;
        // with a quota of 201 that is at 100.
        if (sent == quota / 2)
            rssHalfway = residentKb();
        // Rescheduled through the event loop, so alerts and commands are handled between sends.
        QTimer::singleShot(0, this, &Workstation::sendNext);
    }

    // The send of the main window: number and server time first, then the row, which the
    // conversation keeps as it comes back from the insert.
    void BtEnviarClick() {
        // Incremented first, so the content differs for each attempt: the third workstation's
        // seventeenth attempt writes "estacao03 17". runOffice counts duplicates as rows whose
        // content repeats.
        ++sent;
        const QString text = QString("%1 %2").arg(userName).arg(sent);
        try {
            if (!tbMessages.active())
                openConversation(selected);
            // Statements run by this send; added to sendStatements only when post returns, so
            // failed sends add nothing.
            const quint64 statementsBefore = conn.statementsRun();
            tbAux1.sql = schema::nextMessageIdAndServerTime();
            // The new ID and the server time are read in trTbMessages.
            tbAux1.open(trTbMessages);
            const int messageId = tbAux1.asInteger("ID");
            const QDateTime serverTime = tbAux1.asDateTime("DATAHORA");

            tbMessages.append();
            tbMessages.setValue("ID", messageId);
            tbMessages.setValue("DATA", serverTime);
            tbMessages.setValue("CONTENT", text);
            tbMessages.setValue("STATUS", 0);
            tbMessages.setValue("IDUSERFROM", userId);
            tbMessages.setValue("IDUSERTO", selected);
            // Taken before post, so the event latency in runOffice includes the insert and its
            // commit.
            const qint64 postedAt = nowNs();
            tbMessages.post();
            // Recorded only once post has returned: this is "told stored", which the table must
            // then hold.
            stored.emplace_back(messageId, postedAt);
            sendStatements += conn.statementsRun() - statementsBefore;
        } catch (...) {
            // A pending insert is cancelled so the conversation does not stay in insert mode; the
            // error then goes on to sendNext, which counts it.
            if (tbMessages.state() == db::Query::State::Insert)
                tbMessages.cancel();
            throw;
        }
        // Committed only when post left the transaction active.
        if (trTbMessages.active())
            trTbMessages.commit();
    }

    // A new message while the window waits in the tray: the sender's name from its contact row,
    // then one pass in one transaction that marks the sender's messages read, takes in what the
    // sender's conversation does not show yet (or reads it whole when another one was open), and
    // reads the counts again when one changed.
    void EaTbMessagesAlert(const QString& eventName) {
        const qsizetype separator = eventName.indexOf('_');
        // Only alerts for this user: with userId 12, "NewMsg12_7" passes and gives sender 7, while
        // "NewMsg1_7" fails, as does a name with no underscore.
        if (separator < 0 || eventName.left(separator) != QString("NewMsg%1").arg(userId))
            return;
        ++events;
        // Start of the reaction, stamped on the rows absorbConversation first sees during it;
        // reset to 0 once the handling ends.
        reactingSince = nowNs();
        const int senderId = eventName.mid(separator + 1).toInt();
        const quint64 statementsBefore = conn.statementsRun();
        try {
            // Work the user did not start: dropped with the connection, redone by the reload.
            if (!conn.runInBackground([&] { showIncoming(senderId); }))
                ++droppedIncoming;
        } catch (const std::exception& error) {
            // An exception here stands for an error box about work the user did not start;
            // runOffice reports any as a fault.
            ++backgroundBoxes;
            noteFailure(error);
        }
        // Statements of the whole handling, retries included, whether it succeeded or not.
        incomingStatements += conn.statementsRun() - statementsBefore;
        reactingSince = 0;
    }

    void showIncoming(int senderId) {
        // Read before the mark-read update, from the list as shown.
        const bool countsChange = shownUnread(senderId) > 0;
        markReadUncommitted(senderId);
        // An open conversation with the same sender only takes in newer rows; any other case reads
        // the sender's conversation whole, in trTbAux1.
        if (senderId == selected && tbMessages.active())
            takeInNewerRows();
        else
            openConversation(senderId, trTbAux1);
        // The view now shows the sender, so sendNext reselects its target before the next send of
        // a burst to someone else.
        selected = senderId;
        if (countsChange)
            tbUsuarios.open(trTbAux1);
        // One commit for the update, the conversation read and the list.
        trTbAux1.commit();
    }

    // What the main window would show in its error box.
    void noteFailure(const std::exception& error) {
        // Newlines become spaces so each failure fits one "failure" line of the result file, which
        // readResult takes as the rest of that line.
        failures << QString::fromUtf8(error.what()).replace('\n', ' ');
    }

    // The reload that follows a reconnection: every conversation read again.
    void finish() {
        // Counted before the reload, so the difference from the final seen size shows what only
        // the reload brought. A contact's failure is noted and the loop goes on, so one failing
        // contact does not stop the others.
        const int seenBeforeReload = int(seen.size());
        for (int contact : contacts) {
            try {
                selectContact(contact, Counts::ReadAgain);
            } catch (const std::exception& error) {
                noteFailure(error);
            }
        }
        writeResults(seenBeforeReload);
        // Results are written before the listener stops and the connection closes; "result" then
        // tells the driver, which also waits for the exit.
        listener.setActive(false);
        conn.close();
        say("result");
        QCoreApplication::exit(0);
    }

    void writeResults(int seenBeforeReload) {
        // Each line is a key and space-separated values that readResult parses; when the file
        // cannot be opened nothing is written, and readResult then leaves user at 0, counted as
        // unreported.
        QFile file(resultPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QTextStream out(&file);
        out << "user " << userId << "\n";
        out << "sent " << sent << "\n";
        out << "failedsends " << failedSends << "\n";
        out << "background " << backgroundBoxes << " " << droppedIncoming << "\n";
        for (const QString& failure : failures)
            out << "failure " << failure << "\n";
        out << "events " << events << "\n";
        out << "statements " << sendStatements << " " << incomingStatements << "\n";
        out << "seenbeforereload " << seenBeforeReload << "\n";
        // Four samples: after the first load, halfway, after sending, and now.
        out << "rss " << rssStart << " " << rssHalfway << " " << rssAfterSending << " " << residentKb()
            << "\n";
        for (const auto& [id, at] : stored)
            out << "stored " << id << " " << at << "\n";
        for (int id : seen)
            out << "seen " << id << "\n";
        for (const auto& [id, at] : firstSeenByEvent)
            out << "event " << id << " " << at << "\n";
    }

    QString userName;
    int quota;
    QRandomGenerator random;
    QString resultPath;
    db::Connection conn;
    db::Transaction trTbUsuarios;
    db::Transaction trTbMessages;
    db::Transaction trTbAux1;
    db::Query tbUsuarios;
    db::Query tbMessages;
    db::Query tbAux1;
    db::EventListener listener;
    std::unique_ptr<QSocketNotifier> commands;
    QByteArray pendingInput;

    int userId = 0;
    QList<int> contacts;
    // Contact whose conversation is open; 0 until start selects the first contact.
    int selected = 0;
    // Contact of the current burst; burstLeft is how many sends to it remain.
    int target = 0;
    int burstLeft = 0;
    // Attempts so far, failed ones included.
    int sent = 0;
    int failedSends = 0;
    QStringList failures;
    // Error boxes for the handling of new messages, and handlings dropped with the connection.
    int backgroundBoxes = 0;
    int droppedIncoming = 0;
    int events = 0;
    // Statements sent by the sends and by the handling of new messages.
    quint64 sendStatements = 0;
    quint64 incomingStatements = 0;
    qint64 reactingSince = 0;
    qint64 rssStart = 0;
    qint64 rssHalfway = 0;
    qint64 rssAfterSending = 0;
    // Message ID and nowNs just before its post, for each send told stored.
    std::vector<std::pair<int, qint64>> stored;
    // IDs of messages addressed to this user that its view has shown at any time.
    QSet<int> seen;
    // Message ID and the start of the alert handling that first showed it.
    std::vector<std::pair<int, qint64>> firstSeenByEvent;
};

int runWorkstation(const QCommandLineParser& args) {
    Workstation workstation(args.value("user"), args.value("host"), args.value("port").toInt(),
                            args.value("quota").toInt(), args.value("seed").toUInt(), args.value("result"));
    // A failed start ends the process with exit code 1, which the driver's waitUntil sees as a
    // workstation that ended. Otherwise the event loop runs until finish exits with 0 or the end
    // of stdin exits with 1.
    try {
        workstation.start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "workstation %s: %s\n", qPrintable(args.value("user")), error.what());
        return 1;
    }
    return QCoreApplication::exec();
}

// What one workstation wrote at the end.
struct WorkstationResult {
    int user = 0;
    int sent = 0;
    int failedSends = 0;
    QStringList failures;
    int backgroundBoxes = 0;
    int droppedIncoming = 0;
    int events = 0;
    quint64 sendStatements = 0;
    quint64 incomingStatements = 0;
    int seenBeforeReload = 0;
    qint64 rssStart = 0;
    qint64 rssHalfway = 0;
    qint64 rssAfterSending = 0;
    qint64 rssEnd = 0;
    // Keyed by message ID: the time just before its post.
    std::map<int, qint64> stored;
    QSet<int> seen;
    std::vector<std::pair<int, qint64>> firstSeenByEvent;
};

// A missing file gives the defaults, user 0 among them. Lines are split on single spaces; unknown
// keys are skipped, and a failure keeps the rest of its line, spaces included.
WorkstationResult readResult(const QString& path) {
    WorkstationResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QTextStream in(&file);
    for (QString line; in.readLineInto(&line);) {
        const QStringList f = line.split(' ');
        const QString& key = f.first();
        if (key == "user")
            result.user = f[1].toInt();
        else if (key == "sent")
            result.sent = f[1].toInt();
        else if (key == "failedsends")
            result.failedSends = f[1].toInt();
        else if (key == "background") {
            result.backgroundBoxes = f[1].toInt();
            result.droppedIncoming = f[2].toInt();
        } else if (key == "failure")
            result.failures << line.mid(key.size() + 1);
        else if (key == "events")
            result.events = f[1].toInt();
        else if (key == "statements") {
            result.sendStatements = f[1].toULongLong();
            result.incomingStatements = f[2].toULongLong();
        } else if (key == "seenbeforereload")
            result.seenBeforeReload = f[1].toInt();
        else if (key == "rss") {
            result.rssStart = f[1].toLongLong();
            result.rssHalfway = f[2].toLongLong();
            result.rssAfterSending = f[3].toLongLong();
            result.rssEnd = f[4].toLongLong();
        } else if (key == "stored")
            result.stored[f[1].toInt()] = f[2].toLongLong();
        else if (key == "seen")
            result.seen.insert(f[1].toInt());
        else if (key == "event")
            result.firstSeenByEvent.emplace_back(f[1].toInt(), f[2].toLongLong());
    }
    return result;
}

// The benchmark's own view of the database, on a direct connection that the relay never cuts.
class Office {
public:
    // Direct to 127.0.0.1. The users query gets its write-back statements, and generatorSql with
    // generatorField name the source of its ID, which createUsers reads back after each post.
    explicit Office(int port)
        : trUsers(conn, db::Transaction::Ending::AfterStatement),
          trAux(conn, db::Transaction::Ending::Explicit), users(conn, trUsers, "TbUsuarios"),
          aux(conn, trAux, "TbAux1") {
        configure(conn, "127.0.0.1", port);
        conn.open();
        users.updateStatements = schema::usersWriteBack();
        users.generatorSql = schema::nextUserId();
        users.generatorField = "ID";
    }

    // The SQL must name its single result N, as in "Select Count(*) N From TBMESSAGES"; the
    // explicit transaction is committed after the read.
    int count(const QString& sql) {
        aux.sql = QStringList{sql};
        aux.open();
        const int value = aux.asInteger("N");
        trAux.commit();
        return value;
    }

    void execute(const QString& sql) {
        aux.sql = QStringList{sql};
        aux.execSql();
        trAux.commit();
    }

    // One user per workstation, named by workstationName, with the digest of that same name as
    // password; the IDs come back in creation order.
    QList<int> createUsers(int count) {
        QList<int> ids;
        users.sql = schema::userMaintenanceList();
        users.open();
        for (int i = 0; i < count; ++i) {
            users.append();
            users.setValue("USUARIO", workstationName(i));
            users.setValue("SENHA", passwordDigest(workstationName(i)));
            users.setValue("NIVEL", 1);
            users.setValue("TIPOUSUARIO", "U");
            users.post();
            ids << users.asInteger("ID");
        }
        return ids;
    }

    // ID, recipient and content of every stored message.
    struct Message {
        int id;
        int to;
        QString content;
    };
    // Every row on the direct connection, read by column position in the order of the select.
    std::vector<Message> messages() {
        aux.sql = QStringList{"Select ID, IDUSERTO, CONTENT From TBMESSAGES"};
        aux.open();
        std::vector<Message> rows;
        for (const db::Row& row : aux.allRows())
            rows.push_back({row.value(0).toInt(), row.value(1).toInt(), row.value(2).toString()});
        trAux.commit();
        return rows;
    }

private:
    db::Connection conn;
    db::Transaction trUsers;
    db::Transaction trAux;
    db::Query users;
    db::Query aux;
};

// Defaults equal the parser's; main overwrites every field.
struct Options {
    int workstations = 50;
    int messages = 10000;
    int cuts = 20;
    int deadlineSeconds = 1800;
    bool clear = false;
    // Straight to the server, no relay and no cuts: what the relay itself costs.
    bool direct = false;
};

// Runs the workstations and cuts the links while they send; returns false on a hang.
class Run {
public:
    // Each relay listens on relayAddress with the same port number it forwards to; options and
    // office are kept by reference and must outlive the Run.
    Run(const Options& options, int port, int auxPort, Office& office)
        : options(options), port(port), office(office), mainRelay(relayAddress, quint16(port), quint16(port)),
          eventRelay(relayAddress, quint16(auxPort), quint16(auxPort)) {}

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Kills any workstation still running, also after a successful run in which they have already
    // exited.
    ~Run() { stopWorkstations(); }

    // A port of 0 means that relay could not listen.
    bool relaysListening() const { return mainRelay.port() != 0 && eventRelay.port() != 0; }

    bool execute(const QString& resultDir) {
        // The deadline covers the whole run from here, start-up included.
        deadline.start();
        startWorkstations(resultDir);
        if (!waitUntil([this] { return count("ready") == options.workstations; }, "ready"))
            return false;
        // sendingMs runs from "go" to the last "done", as seen by the polling.
        clock.start();
        tell("go");
        QTimer cutter;
        QObject::connect(&cutter, &QTimer::timeout, [this] { cutWhenDue(); });
        cutter.start(100);
        if (!waitUntil([this] { return count("done") == options.workstations; }, "done sending"))
            return false;
        sendingMs = clock.elapsed();
        cutter.stop();
        // A cut still in progress is ended so the final reload runs over working links.
        if (cutting)
            restore();
        waitFor(quietAfterSendingMs);
        tell("finish");
        return waitUntil(
            [this] {
                // Needs both a "result" line from every workstation and every process's exit.
                return count("result") == options.workstations &&
                       std::all_of(workers.begin(), workers.end(),
                                   [](const auto& w) { return w->state() == QProcess::NotRunning; });
            },
            "results");
    }

    qint64 sendingMs = 0;
    int cutsDone = 0;
    int mainAccepted() const { return mainRelay.accepted(); }
    int eventAccepted() const { return eventRelay.accepted(); }

private:
    void startWorkstations(const QString& resultDir) {
        for (int i = 0; i < options.workstations; ++i) {
            // messages / workstations each, plus one for the first remainder workstations: 10000
            // over 50 gives 200 each, 10 over 4 gives 3, 3, 2, 2.
            const int quota =
                options.messages / options.workstations + (i < options.messages % options.workstations);
            auto process = std::make_unique<QProcess>();
            // A workstation's stderr passes through to the driver's; stdout carries the status
            // lines counted below, trimmed so "ready\n" counts as "ready".
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcess* raw = process.get();
            QObject::connect(raw, &QProcess::readyReadStandardOutput, [this, raw] {
                while (raw->canReadLine())
                    lines[raw->readLine().trimmed()]++;
            });
            // The same executable in worker mode; the port number is the same with or without the
            // relay, only the host changes. Seeds run from 1 to N.
            process->start(QCoreApplication::applicationFilePath(),
                           {"--worker", "--user", workstationName(i), "--host",
                            options.direct ? QString("127.0.0.1") : relayAddress.toString(), "--port",
                            QString::number(port), "--quota", QString::number(quota), "--seed",
                            QString::number(i + 1), "--result", resultDir + "/" + workstationName(i)});
            workers.push_back(std::move(process));
        }
    }

    void stopWorkstations() {
        // All are killed before any wait, so each waitForFinished (up to 5 s) overlaps the others'
        // ends.
        for (const auto& worker : workers)
            worker->kill();
        for (const auto& worker : workers)
            worker->waitForFinished(5000);
    }

    // 0 for a line no workstation has written.
    int count(const QByteArray& line) const { return lines.value(line); }

    void tell(const QByteArray& command) {
        for (const auto& worker : workers)
            worker->write(command + "\n");
    }

    // Polls the condition; a workstation that exited with a non-zero code, or more than
    // deadlineSeconds since execute began, prints a FAULT, kills every workstation and fails. Each
    // poll handles events for up to 20 ms and sleeps 5 ms.
    bool waitUntil(const std::function<bool()>& condition, const char* what) {
        while (!condition()) {
            const bool died = std::any_of(workers.begin(), workers.end(), [](const auto& w) {
                return w->state() == QProcess::NotRunning && w->exitCode() != 0;
            });
            if (died || deadline.elapsed() > options.deadlineSeconds * 1000LL) {
                std::printf("FAULT: workstations not %s (%s): %lld s\n", what, died ? "one ended" : "hang",
                            deadline.elapsed() / 1000);
                stopWorkstations();
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // Goes through waitUntil so a workstation dying in the quiet time still stops it; the result
    // is not looked at.
    void waitFor(int milliseconds) {
        QElapsedTimer quiet;
        quiet.start();
        waitUntil([&] { return quiet.elapsed() >= milliseconds; }, "quiet");
    }

    // The cuts are spread over the messages, so they fall inside the run at any rate.
    void cutWhenDue() {
        // During an outage the only work is to restore the links once outageMs has passed.
        if (cutting) {
            if (outage.elapsed() >= outageMs)
                restore();
            return;
        }
        if (cutsDone == options.cuts)
            return;
        // Cut k (from 1) falls due when the table holds messages * k / (cuts + 1) rows: for 10000
        // messages and 20 cuts the first is due at 476 and the twentieth at 9523, so no cut waits
        // for the last message.
        const int due = options.messages * (cutsDone + 1) / (options.cuts + 1);
        // Counted on the direct connection, which no cut reaches.
        if (office.count("Select Count(*) N From TBMESSAGES") < due)
            return;
        mainRelay.cut();
        eventRelay.cut();
        cutting = true;
        outage.start();
        ++cutsDone;
    }

    void restore() {
        mainRelay.restore();
        eventRelay.restore();
        cutting = false;
    }

    const Options& options;
    int port;
    Office& office;
    TcpRelay mainRelay;
    TcpRelay eventRelay;
    std::vector<std::unique_ptr<QProcess>> workers;
    // How many times each trimmed stdout line came from all workstations together.
    QHash<QByteArray, int> lines;
    // deadline runs since execute began, clock since "go", outage since the current cut.
    QElapsedTimer deadline;
    QElapsedTimer clock;
    QElapsedTimer outage;
    bool cutting = false;
};

// Takes index fraction * n, truncated and capped at n - 1: with 200 values p50 is index 100 and
// p99 index 198; 0 for no values.
qint64 percentile(std::vector<qint64> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

int runOffice(const Options& options) {
    const int port = portFromEnvironment("QUOLLA_FB_PORT", 3155);
    const int auxPort = portFromEnvironment("QUOLLA_FB_AUX_PORT", 3156);
    Office office(port);
    // --clear deletes messages before users; without it a database holding users is refused with
    // exit code 2.
    if (options.clear) {
        office.execute("Delete From TBMESSAGES");
        office.execute("Delete From TBUSUARIOS");
    } else if (office.count("Select Count(*) N From TBUSUARIOS") > 0) {
        std::printf("the database holds users already; start an empty one or pass --clear\n");
        return 2;
    }
    const QList<int> userIds = office.createUsers(options.workstations);

    Run run(options, port, auxPort, office);
    if (!run.relaysListening()) {
        std::printf("the relay cannot listen on %s ports %d and %d\n", qPrintable(relayAddress.toString()),
                    port, auxPort);
        return 2;
    }
    // The workstations write their result files here; the directory goes away when runOffice
    // returns.
    QTemporaryDir resultDir;
    std::printf("office: %d workstations, %d messages, %d cuts of %d ms, server port %d, event port %d\n",
                options.workstations, options.messages, options.cuts, outageMs, port, auxPort);
    std::fflush(stdout);
    if (!run.execute(resultDir.path()))
        return 1;

    std::vector<WorkstationResult> results;
    for (int i = 0; i < options.workstations; ++i)
        results.push_back(readResult(resultDir.path() + "/" + workstationName(i)));

    // Read on the direct connection after every workstation has exited.
    const std::vector<Office::Message> rows = office.messages();
    QSet<int> rowIds;
    QSet<QString> contents;
    std::map<int, QSet<int>> addressedTo;
    for (const auto& row : rows) {
        rowIds.insert(row.id);
        contents.insert(row.content);
        addressedTo[row.to].insert(row.id);
    }
    QMap<QString, int> failures;
    int sent = 0, told = 0, failedSends = 0, events = 0, missing = 0, seenBeforeReload = 0, seenAtEnd = 0,
        notSeen = 0, unreported = 0, backgroundBoxes = 0, droppedIncoming = 0;
    std::map<int, qint64> storedAt;
    quint64 sendStatements = 0, incomingStatements = 0;
    // missing counts IDs told stored but absent from the table; notSeen counts rows addressed to a
    // workstation's user that its final seen set lacks. A result with user 0 counts as unreported.
    for (const auto& result : results) {
        sendStatements += result.sendStatements;
        incomingStatements += result.incomingStatements;
        sent += result.sent;
        told += int(result.stored.size());
        failedSends += result.failedSends;
        backgroundBoxes += result.backgroundBoxes;
        droppedIncoming += result.droppedIncoming;
        for (const QString& failure : result.failures)
            ++failures[failure];
        events += result.events;
        for (const auto& [id, at] : result.stored) {
            // Merged over all workstations by message ID, for the latency below.
            storedAt[id] = at;
            missing += !rowIds.contains(id);
        }
        seenBeforeReload += result.seenBeforeReload;
        seenAtEnd += int(result.seen.size());
        for (int id : addressedTo[result.user])
            notSeen += !result.seen.contains(id);
        if (result.user == 0)
            ++unreported;
    }
    std::vector<qint64> latencies;
    for (const auto& result : results) {
        // The recipient's reaction start minus the sender's time just before post, both monotonic
        // ns; messages shown by an event but never told stored are skipped.
        for (const auto& [id, at] : result.firstSeenByEvent) {
            const auto storedTime = storedAt.find(id);
            if (storedTime != storedAt.end())
                latencies.push_back(at - storedTime->second);
        }
    }
    // Every attempt writes distinct content, so any row beyond the distinct contents is a message
    // stored twice: 10001 rows with 10000 contents give 1.
    const int duplicates = int(rows.size()) - int(contents.size());
    const double seconds = double(run.sendingMs) / 1000.0;
    const WorkstationResult& first = results.front();
    // Growth from start to end of workstation 1: 20000 kB rising to 21000 kB gives +5.0 %.
    const double growth =
        first.rssStart > 0 ? 100.0 * double(first.rssEnd - first.rssStart) / double(first.rssStart) : 0.0;

    std::printf("messages sent:                        %d\n", sent);
    std::printf("told stored:                          %d (sends that reported a failure: %d)\n", told,
                failedSends);
    for (auto failure = failures.cbegin(); failure != failures.cend(); ++failure)
        std::printf("  failures shown to the user, %d times: %s\n", failure.value(),
                    qPrintable(failure.key()));
    std::printf(
        "error boxes for work not started by the user: %d (new messages whose handling the connection "
        "dropped, redone by the reload: %d)\n",
        backgroundBoxes, droppedIncoming);
    std::printf("rows in TBMESSAGES:                   %d\n", int(rows.size()));
    std::printf("told stored but missing:              %d\n", missing);
    std::printf("duplicates:                           %d\n", duplicates);
    std::printf("recipients' views, before the reload: %d\n", seenBeforeReload);
    std::printf("recipients' views, at the end:        %d (addressed messages not shown: %d)\n", seenAtEnd,
                notSeen);
    std::printf("events delivered (handled):           %d\n", events);
    std::printf("messages first shown by an event:     %d\n", int(latencies.size()));
    // Both ratios divide by told, the sends told stored; 0 when nothing was stored.
    std::printf("statements per message, sender:       %.2f (in the sends that told stored)\n",
                told > 0 ? double(sendStatements) / told : 0.0);
    std::printf("statements per message, recipient:    %.2f per message stored, %.2f per event handled\n",
                told > 0 ? double(incomingStatements) / told : 0.0,
                events > 0 ? double(incomingStatements) / events : 0.0);
    // Latencies are in ns, divided by 1e6 for ms.
    std::printf("event latency p50 / p99:              %.1f / %.1f ms (from the start of the sender's insert "
                "and commit to the recipient's alert)\n",
                double(percentile(latencies, 0.50)) / 1e6, double(percentile(latencies, 0.99)) / 1e6);
    std::printf("sending time:                         %.1f s\n", seconds);
    std::printf("sustained messages per second:        %.0f\n", seconds > 0 ? told / seconds : 0.0);
    std::printf("cuts:                                 %d (relayed connections: %d main, %d event)\n",
                run.cutsDone, run.mainAccepted(), run.eventAccepted());
    std::printf("workstation 1 resident memory:        %lld kB at the start, %lld kB halfway, %lld kB after "
                "sending, %lld kB at the end (%+.1f %%)\n",
                first.rssStart, first.rssHalfway, first.rssAfterSending, first.rssEnd, growth);

    QStringList faults;
    // Each failed invariant adds a fault; any fault makes the exit code 1.
    if (unreported > 0)
        faults << QString("%1 workstations wrote no result").arg(unreported);
    if (missing > 0)
        faults << QString("%1 messages told stored are missing").arg(missing);
    if (duplicates > 0)
        faults << QString("%1 duplicates").arg(duplicates);
    if (backgroundBoxes > 0)
        faults << QString("%1 error boxes for work the user did not start").arg(backgroundBoxes);
    if (notSeen > 0)
        faults << QString("%1 messages never shown to their recipient").arg(notSeen);
    // A cut falls due only while sending goes on; one whose message count was never reached counts
    // as a fault.
    if (run.cutsDone < options.cuts)
        faults << QString("only %1 of %2 cuts").arg(run.cutsDone).arg(options.cuts);
    if (!options.direct && run.eventAccepted() == 0)
        faults << "the event channel never went through the relay";
    for (const QString& fault : faults)
        std::printf("FAULT: %s\n", qPrintable(fault));
    return faults.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    // --worker switches this process to one workstation; Run starts the same executable with it
    // and with the options from user to result.
    args.addOptions({{"worker", "run one workstation"},
                     {"user", "workstation's user", "name"},
                     {"host", "server host", "host"},
                     {"port", "server port", "port"},
                     {"quota", "messages to send", "n"},
                     {"seed", "random seed", "n"},
                     {"result", "result file", "path"},
                     {"workstations", "workstations", "n", "50"},
                     {"messages", "messages", "n", "10000"},
                     {"cuts", "link cuts", "n", "20"},
                     {"deadline", "seconds before a run counts as hung", "s", "1800"},
                     {"clear", "empty the tables first"},
                     {"direct", "no relay and no cuts"}});
    args.process(app);
    if (args.isSet("worker"))
        return runWorkstation(args);
    Options options;
    options.workstations = std::max(2, args.value("workstations").toInt());
    options.messages = args.value("messages").toInt();
    options.cuts = args.value("cuts").toInt();
    options.deadlineSeconds = args.value("deadline").toInt();
    options.clear = args.isSet("clear");
    options.direct = args.isSet("direct");
    // --direct never cuts, whatever --cuts says.
    if (options.direct)
        options.cuts = 0;
    try {
        return runOffice(options);
    } catch (const std::exception& error) {
        std::printf("FAULT: %s\n", error.what());
        return 1;
    }
}
