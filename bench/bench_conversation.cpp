// Figures of the main window against the private server on 127.0.0.1:3155 holding 200 users
// and 1,000,000 messages: opening the tables, a change of the selected contact (a click on a
// contact in sight, apart for contacts that had unread messages, whose click reads the counts
// again, and apart for a change that scrolls the list along), a search in the open conversation, a
// send, and the time from another connection's committed message to the conversation showing it.
#include "client/ClientSettings.h"
#include "client/ConversationSearch.h"
#include "client/MessagesF.h"
#include "client/TabsTables.h"
#include "common/PasswordDigest.h"
#include "common/Schema.h"
#include "platform/widgets/GuardedApplication.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int userCount = 200;
constexpr int messageCount = 1000000;
constexpr int messagesPerTransaction = 100000;
// One message in this many is left unread.
constexpr int unreadEvery = 997;
constexpr int loggedUserId = 1;
constexpr int incomingTimeoutMs = 5000;

constexpr int openRepetitions = 100;
constexpr int selectionRepetitions = 200;
constexpr int searchRepetitions = 200;
constexpr int sendRepetitions = 200;
constexpr int incomingRepetitions = 200;

const QString password = "bench";
const QString databaseAlias = R"(C:\Quolla\Messenger\QuollaMessenger.fdb)";

int serverPort() {
    const int port = qEnvironmentVariableIntValue("QUOLLA_FB_PORT");
    return port > 0 ? port : 3155;
}

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

double timed(const std::function<void()>& steps) {
    QElapsedTimer clock;
    clock.start();
    steps();
    return msSince(clock);
}

// Prints the figures of one measurement and gives its median.
double report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-44s no samples\n", what);
        return 0;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::size_t(q * double(ms.size() - 1))]; };
    std::printf("%-44s n=%-4zu p50 %9.3f ms  p90 %9.3f ms  max %9.3f ms\n", what, ms.size(), at(0.5), at(0.9),
                at(1.0));
    std::fflush(stdout);
    return at(0.5);
}

void connectTabs(TTabs& tabs) {
    tabs.configureConnection("127.0.0.1", serverPort());
    tablesOf(tabs).ConQuolla.open();
}

int rowCount(TTabs& tabs, const QString& table) {
    tablesOf(tabs).TbAux1.sql = {"Select Count(*) QTD From " + table};
    tablesOf(tabs).TbAux1.open();
    const int count = tablesOf(tabs).TbAux1.asInteger("QTD");
    tablesOf(tabs).TrTbAux1.commit();
    return count;
}

// ---- Seeding, with server-side loops run by isql ----

QString usersBlock() {
    return QString("Execute Block As\n"
                   "  Declare i Integer = 1;\n"
                   "Begin\n"
                   "  While (i <= %1) Do Begin\n"
                   "    Insert Into TBUSUARIOS (ID, USUARIO, SENHA, NIVEL, TIPOUSUARIO)\n"
                   "    Values (:i, IIF(:i = %2, 'BENCH', 'CONTATO' || LPad(:i, 3, '0')), '%3', 1,\n"
                   "            IIF(:i = %2, 'A', 'U'));\n"
                   "    i = i + 1;\n"
                   "  End\n"
                   "End^\n")
        .arg(userCount)
        .arg(loggedUserId)
        .arg(passwordDigest(password));
}

// Messages first to last - 1, in the order of their time as an office writes them: every
// conversation's rows lie scattered over the table. Over 200 * 199 consecutive numbers each
// ordered pair of users occurs once: the sender walks through the users, the recipient is the
// sender shifted by 1 to 199 places.
QString messagesBlock(int first, int last) {
    return QString("Execute Block As\n"
                   "  Declare k Integer = %1;\n"
                   "  Declare a Integer;\n"
                   "  Declare b Integer;\n"
                   "Begin\n"
                   "  While (k < %2) Do Begin\n"
                   "    a = 1 + Mod(k, %3);\n"
                   "    b = 1 + Mod(a + Mod(k / %3, %3 - 1), %3);\n"
                   "    Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS)\n"
                   "    Values (:k + 1, DateAdd(:k Second To Timestamp '2020-01-01 08:00:00'), :a, :b,\n"
                   "            'Mensagem de teste ' || :k, IIF(Mod(:k, %4) = 0, 0, 1));\n"
                   "    k = k + 1;\n"
                   "  End\n"
                   "End^\n")
        .arg(first)
        .arg(last)
        .arg(userCount)
        .arg(unreadEvery);
}

QString seedScript() {
    QString script = "Set Term ^ ;\n" + usersBlock() + "Commit^\n";
    // Each message's trigger posts an event that the server holds until the commit: larger
    // transactions seed more slowly per message than these.
    for (int first = 0; first < messageCount; first += messagesPerTransaction)
        script += messagesBlock(first, std::min(first + messagesPerTransaction, messageCount)) + "Commit^\n";
    script += QString("Alter Sequence GN_TBUSUARIOS_ID Restart With %1^\n"
                      "Alter Sequence GN_TBMESSAGES_ID Restart With %2^\n"
                      "Commit^\n")
                  .arg(userCount)
                  .arg(messageCount);
    return script;
}

void runIsql(const QString& script) {
    QProcess isql;
    const QString database = QString("127.0.0.1/%1:%2").arg(serverPort()).arg(databaseAlias);
    isql.start("isql-fb", {"-q", "-b", "-user", "SYSDBA", "-password", "plumbvane", database});
    if (!isql.waitForStarted())
        throw std::runtime_error("isql-fb did not start");
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    const bool finished = isql.waitForFinished(15 * 60 * 1000);
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        throw std::runtime_error("seeding failed: " + isql.readAllStandardError().toStdString());
}

void seedIfNeeded(TTabs& tabs) {
    if (rowCount(tabs, "TBUSUARIOS") >= userCount && rowCount(tabs, "TBMESSAGES") >= messageCount) {
        std::printf("seeding skipped: the users and messages are already there\n");
        return;
    }
    const double ms = timed([] { runIsql(seedScript()); });
    std::printf("seeded %d users and %d messages in %.1f s\n", userCount, messageCount, ms / 1000.0);
    std::fflush(stdout);
}

// ---- The window ----

void writeSettings() {
    QFile file(clientsettings::filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    file.write(QString("[Login]\nUser=BENCH\nPsd=%1\n[Server]\nHost=127.0.0.1\nPort=%2\n")
                   .arg(passwordDigest(password))
                   .arg(serverPort())
                   .toUtf8());
}

// Closes whatever modal window the program opens (an error box would otherwise wait for a
// click forever) and keeps its text: figures taken while one was open are not valid.
class ModalWatch {
public:
    ModalWatch() {
        timer.callOnTimeout([this] { closeModal(); });
        timer.start(20);
    }
    bool sawAny() const { return !seen.isEmpty(); }

private:
    void closeModal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        seen << (box ? box->text() : modal->windowTitle());
        std::fprintf(stderr, "closed a window the program opened: %s\n", qPrintable(seen.last()));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer;
    QStringList seen;
};

// Handles pending events until none is left: the grids lay their rows out on a timer and
// then paint them.
void drainEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < 20 && dispatcher->processEvents(QEventLoop::AllEvents); ++pass) {
    }
}

// The steps and the events they left behind, until the window has painted the result.
double timedUntilPainted(const std::function<void()>& steps) {
    return timed([&] {
        steps();
        drainEvents();
    });
}

bool conversationHolds(TTabs& tabs, int messageId) {
    const int column = tablesOf(tabs).TbMessages.fieldIndex("ID");
    const QVector<db::Row>& rows = tablesOf(tabs).TbMessages.allRows();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const db::Row& row) { return row[column] == messageId; });
}

std::vector<double> openTables(TMessages& window) {
    std::vector<double> ms;
    for (int i = 0; i < openRepetitions; ++i)
        ms.push_back(timedUntilPainted([&] { window.AbreTabelas(); }));
    return ms;
}

// Another contact row: steps through every row, since 53 and the row count have no common divisor.
int nextContactRow(const TMessages& window) {
    return (window.TbUsuarios.recNo() + 53) % window.TbUsuarios.recordCount();
}

// Moving the contact view runs TbUsuariosAfterScroll, as a click on the grid does.
void selectNextContact(TMessages& window) {
    window.TbUsuarios.moveTo(nextContactRow(window));
}

// A click lands on a contact in sight: the list is scrolled to the next contact first, as the
// mouse wheel would, and that scroll is painted before the click.
void bringNextContactIntoSight(TMessages& window) {
    auto* grid = window.findChild<QTableView*>("GdUsuarios");
    if (!grid)
        throw std::runtime_error("the window has no contact grid GdUsuarios");
    grid->scrollTo(grid->model()->index(nextContactRow(window), 0));
    drainEvents();
}

// Before a send or an incoming message: each goes to another conversation, so that none
// grows far beyond the seeded length while the figures are taken.
void moveToNextConversation(TMessages& window) {
    selectNextContact(window);
    drainEvents();
}

struct SelectionTimes {
    std::vector<double> read;
    std::vector<double> unread;
    // The same change with the list scrolling along, as a jump by keyboard does.
    std::vector<double> scrolling;
};

SelectionTimes selectionChanges(TMessages& window, TTabs& tabs) {
    SelectionTimes ms;
    int empty = 0;
    for (int i = 0; i < selectionRepetitions; ++i) {
        const db::Row& next = window.TbUsuarios.allRows().at(nextContactRow(window));
        const bool unread = next.at(window.TbUsuarios.fieldIndex("QTD")).toLongLong() > 0;
        const bool scrolls = i % 2 == 1;
        if (!scrolls)
            bringNextContactIntoSight(window);
        const double sample = timedUntilPainted([&] { selectNextContact(window); });
        (scrolls ? ms.scrolling : unread ? ms.unread : ms.read).push_back(sample);
        empty += tablesOf(tabs).TbMessages.recordCount() == 0 ? 1 : 0;
    }
    if (empty > 0)
        std::printf("warning: %d selections showed an empty conversation\n", empty);
    return ms;
}

// Enter in the search bar with a word of the oldest message of the conversation (its number), the
// last message the search reaches, each time in another conversation.
std::vector<double> searches(TMessages& window, TTabs& tabs) {
    auto* search = window.findChild<ConversationSearch*>();
    auto* field = window.findChild<QLineEdit*>("EdPesquisa");
    auto* outcome = window.findChild<QLabel*>("LbPesquisa");
    if (!search || !field || !outcome)
        throw std::runtime_error("the window has no search bar");
    window.Pesquisar1Click();
    const db::Query& conversation = tablesOf(tabs).TbMessages;
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < searchRepetitions; ++i) {
        moveToNextConversation(window);
        if (conversation.recordCount() == 0)
            continue;
        const QString oldest =
            conversation.allRows().first().at(conversation.fieldIndex("CONTENT")).toString();
        field->setText(oldest.section(' ', -1));
        ms.push_back(timedUntilPainted([&] { search->findNext(ConversationSearch::Direction::Older); }));
        missed += outcome->text().isEmpty() ? 0 : 1;
    }
    search->dismiss();
    if (missed > 0)
        std::printf("warning: %d searches found nothing\n", missed);
    return ms;
}

std::vector<double> sends(TMessages& window) {
    auto* entry = window.findChild<QTextEdit*>("EdMsg");
    if (!entry)
        throw std::runtime_error("the window has no message entry EdMsg");
    std::vector<double> ms;
    int kept = 0;
    for (int i = 0; i < sendRepetitions; ++i) {
        moveToNextConversation(window);
        entry->setPlainText(QString("Mensagem de medição %1").arg(i));
        ms.push_back(timedUntilPainted([&] { window.BtEnviarClick(); }));
        kept += entry->toPlainText().isEmpty() ? 0 : 1;
    }
    if (kept > 0)
        std::printf("warning: %d sends left their text in the entry\n", kept);
    return ms;
}

// Writes a message from the contact to the logged-in user on the other connection, not yet
// committed; gives its ID.
int writeIncoming(TTabs& other, int fromId) {
    tablesOf(other).TbAux1.sql = schema::nextMessageIdAndServerTime();
    tablesOf(other).TbAux1.open();
    const int id = tablesOf(other).TbAux1.asInteger("ID");
    tablesOf(other).TrTbAux1.commit();
    tablesOf(other).TbAux1.sql = {
        "Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS)",
        "Values (:ID, localtimestamp, :DE, :PARA, 'Mensagem recebida', 0)"};
    tablesOf(other).TbAux1.setParam("ID", id);
    tablesOf(other).TbAux1.setParam("DE", fromId);
    tablesOf(other).TbAux1.setParam("PARA", loggedUserId);
    tablesOf(other).TbAux1.execSql();
    return id;
}

// Milliseconds from the commit's return to the conversation holding the new row and its
// events handled; negative when the row did not appear in time.
double incomingRefresh(TTabs& tabs, TTabs& other, int fromId) {
    const int id = writeIncoming(other, fromId);
    QEventLoop loop;
    const auto arrived =
        QObject::connect(&tablesOf(tabs).TbMessages, &db::RowSource::dataChanged, &loop, [&] {
            if (conversationHolds(tabs, id))
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
    QTimer::singleShot(incomingTimeoutMs, &loop, &QEventLoop::quit);
    tablesOf(other).TrTbAux1.commit();
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    QObject::disconnect(arrived);
    if (!conversationHolds(tabs, id))
        return -1;
    drainEvents();
    return msSince(clock);
}

std::vector<double> incomingRefreshes(TMessages& window, TTabs& tabs) {
    TTabs other;
    connectTabs(other);
    std::vector<double> ms;
    int late = 0;
    for (int i = 0; i < incomingRepetitions; ++i) {
        // The sender is the contact in view.
        moveToNextConversation(window);
        const double sample = incomingRefresh(tabs, other, window.TbUsuarios.asInteger("ID"));
        if (sample < 0)
            ++late;
        else
            ms.push_back(sample);
    }
    if (late > 0)
        std::printf("warning: %d incoming messages were not shown within %d ms\n", late, incomingTimeoutMs);
    return ms;
}

void measure(TTabs& tabs) {
    writeSettings();
    TMessages window(tabs);
    if (UsuarioAtual.ID != loggedUserId)
        throw std::runtime_error("the automatic login did not take place");
    report("window shown (first AbreTabelas)", {timedUntilPainted([&] { window.show(); })});
    report("AbreTabelas", openTables(window));
    SelectionTimes selections = selectionChanges(window, tabs);
    report("selection change (click on a contact in sight)", selections.read);
    report("selection change to a contact with unread", selections.unread);
    report("selection change scrolling the list along", selections.scrolling);
    report("search", searches(window, tabs));
    report("send (BtEnviarClick)", sends(window));
    report("incoming message: commit -> row shown", incomingRefreshes(window, tabs));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    ModalWatch watch;
    try {
        TTabs tabs;
        connectTabs(tabs);
        seedIfNeeded(tabs);
        measure(tabs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_conversation: %s\n", e.what());
        return 1;
    }
    if (watch.sawAny()) {
        std::fprintf(stderr, "bench_conversation: the program showed messages; the figures are not valid\n");
        return 1;
    }
    return 0;
}
