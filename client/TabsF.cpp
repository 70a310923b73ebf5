/*
 * Builds the data module's one connection, four transactions and four queries, and implements the
 * named database operations on top of them. TabsTables owns these objects and wires each query to
 * its transaction, write-back statements and ID generator. TTabs holds references into TabsTables
 * and connects the connection's lost and restored signals and its recovery handler. The user,
 * conversation and parameters queries back the windows' lists. The scratch query TbAux1 answers
 * one-off questions: runScratch prepares it, then the caller opens or executes it, reads the
 * result and commits TrTbAux1.
 */
#include "client/TabsF.h"

#include "client/TabsTables.h"
#include "common/DatabaseAccount.h"
#include "common/Schema.h"
#include "platform/db/EventListener.h"

#include <algorithm>

namespace {

// A fixed-length text column comes back padded with spaces.
bool sameStoredValue(const QVariant& stored, const QVariant& written) {
    // When either side is text, both are compared as strings with trailing spaces removed, so a
    // stored "ADMIN   " equals a written "ADMIN". Otherwise plain QVariant equality decides.
    if (stored.typeId() == QMetaType::QString || written.typeId() == QMetaType::QString) {
        const auto unpadded = [](QString text) {
            while (text.endsWith(' '))
                text.chop(1);
            return text;
        };
        return unpadded(stored.toString()) == unpadded(written.toString());
    }
    return stored == written;
}

} // namespace

// The users' and messages' transactions end with each statement, so their writes need no commit
// call. The parameters and scratch transactions stay open until commit or rollback.
TabsTables::TabsTables(QObject* owner)
    : ConQuolla(owner), TrTbUsuarios(ConQuolla, db::Transaction::Ending::AfterStatement),
      TrTbMessages(ConQuolla, db::Transaction::Ending::AfterStatement),
      TrTbParGlobais(ConQuolla, db::Transaction::Ending::Explicit),
      TrTbAux1(ConQuolla, db::Transaction::Ending::Explicit),
      TbUsuarios(ConQuolla, TrTbUsuarios, "TbUsuarios", owner),
      TbMessages(ConQuolla, TrTbMessages, "TbMessages", owner),
      TbParGlobais(ConQuolla, TrTbParGlobais, "TbParGlobais", owner),
      TbAux1(ConQuolla, TrTbAux1, "TbAux1", owner) {
    ConQuolla.setObjectName("CnQuolla");

    // Writes of user rows go through TrTbUsuarios, and a new row takes its ID field from the
    // generator statement.
    TbUsuarios.updateTransaction = &TrTbUsuarios;
    TbUsuarios.updateStatements = schema::usersWriteBack();
    TbUsuarios.generatorSql = schema::nextUserId();
    TbUsuarios.generatorField = "ID";

    // Only write-back statements here: sendMessage supplies the ID itself.
    TbMessages.updateStatements = schema::messagesWriteBack();

    TbParGlobais.sql = schema::parametersRow();
    TbParGlobais.updateTransaction = &TrTbParGlobais;
    TbParGlobais.updateStatements = schema::parametersWriteBack();
    // The parameters row has no generator of its own: it takes the users' one.
    TbParGlobais.generatorSql = schema::nextUserId();
    TbParGlobais.generatorField = "ID";
}

// The friend accessor that reaches the TabsTables behind a TTabs.
TabsTables& tablesOf(TTabs& tabs) {
    return *tabs.tables;
}

// The reference members bind to objects inside tables, so tables must be declared before them, as
// it is, to be built first.
TTabs::TTabs(QObject* parent)
    : QObject(parent), tables(std::make_unique<TabsTables>(this)), ConQuolla(tables->ConQuolla),
      TrTbUsuarios(tables->TrTbUsuarios), TrTbMessages(tables->TrTbMessages),
      TrTbParGlobais(tables->TrTbParGlobais), TrTbAux1(tables->TrTbAux1), TbUsuarios(tables->TbUsuarios),
      TbMessages(tables->TbMessages), TbParGlobais(tables->TbParGlobais), TbAux1(tables->TbAux1) {
    connect(&ConQuolla, &db::Connection::lost, this, &TTabs::connectionLost);
    connect(&ConQuolla, &db::Connection::restored, this, &TTabs::connectionRestored);
    ConQuolla.setRecoverHandler(
        [this](QObject* initiator, const db::DbError& error) { return ConQuollaRecover(initiator, error); });
}

TTabs::~TTabs() = default;

void TTabs::configureConnection(const QString& server, int port) {
    describeConnection(ConQuolla, server, port);
}

void TTabs::describeConnection(db::Connection& connection, const QString& server, int port) {
    // Clears the parameter list, then adds it again. The account, database path and character set
    // are fixed; only the server and port vary.
    db::ConnectionParams& params = connection.params();
    params.clear();
    params.add("CharacterSet", databaseaccount::characterSet);
    params.add("Protocol", "TCPIP");
    params.add("DriverID", "DlQuolla");
    params.add("PageSize", "16384");
    params.add("SQLDialect", "3");
    params.add("Server", server);
    params.add("Database", databaseaccount::path);
    params.add("Port", QString::number(port));
    params.add("User_name", databaseaccount::user);
    params.add("Password", databaseaccount::password);
}

void TTabs::openConnection() {
    ConQuolla.open();
}

bool TTabs::busy() const {
    return ConQuolla.busy();
}

bool TTabs::runInBackground(const std::function<void()>& work) {
    return ConQuolla.runInBackground(work);
}

// Each call returns a new listener, owned by the caller.
std::unique_ptr<db::EventListener> TTabs::newEventListener(QObject* parent) {
    return std::make_unique<db::EventListener>(ConQuolla, parent);
}

db::RowSource& TTabs::userRows() {
    return TbUsuarios;
}

db::RowSource& TTabs::conversationRows() {
    return TbMessages;
}

db::RowSource& TTabs::parameterRows() {
    return TbParGlobais;
}

// Maps the answer to the connection's action: GiveUpOperation gives OfflineAbort, Wait gives
// Retry, NotAsked gives Fail, and Dismissed gives Default. The initiator and the error are not
// used.
db::RecoverAction TTabs::ConQuollaRecover(QObject*, const db::DbError&) {
    const RecoveryAnswer answer = askRecovery ? askRecovery() : RecoveryAnswer::NotAsked;
    // The link may have come back while the question was open: the window then shows it up.
    if (!ConQuolla.connected())
        emit connectionLost();
    switch (answer) {
    case RecoveryAnswer::GiveUpOperation:
        return db::RecoverAction::OfflineAbort;
    case RecoveryAnswer::Wait:
        return db::RecoverAction::Retry;
    case RecoveryAnswer::NotAsked:
        return db::RecoverAction::Fail;
    case RecoveryAnswer::Dismissed:
        break;
    }
    return db::RecoverAction::Default;
}

// Rolls back whatever the scratch transaction left open, including after an earlier question that
// threw before its commit. It replaces all earlier parameters, but neither opens nor executes the
// statement.
void TTabs::runScratch(const QStringList& sql, const QMap<QString, QVariant>& params) {
    if (TrTbAux1.active())
        TrTbAux1.rollback();
    TbAux1.sql = sql;
    TbAux1.clearParams();
    for (auto param = params.begin(); param != params.end(); ++param)
        TbAux1.setParam(param.key(), param.value());
}

// A null result gives an empty name from userName and 0 from userCount.
QVariant TTabs::scalar(const QStringList& sql, const QMap<QString, QVariant>& params) {
    runScratch(sql, params);
    TbAux1.open();
    const QVariant value = TbAux1.allRows().value(0).value(0);
    TrTbAux1.commit();
    return value;
}

// Opens the pair's conversation first when it is not already held, so the insert lands in the rows
// being shown. One scratch statement supplies both the new ID and the server's time.
void TTabs::sendMessage(int from, int to, const QString& text) {
    if (!holdsConversation(from, to))
        conversation(from, to);
    runScratch(schema::nextMessageIdAndServerTime(), {});
    // In a transaction that ends with the statement: its commit takes no call of its own.
    TbAux1.open(TrTbMessages);
    const int messageId = TbAux1.asInteger("ID");
    const QDateTime serverTime = TbAux1.asDateTime("DATAHORA");
    TbMessages.insert({{"ID", messageId},
                       {"DATA", serverTime},
                       {"CONTENT", text},
                       {"STATUS", 0},
                       {"IDUSERFROM", from},
                       {"IDUSERTO", to}});
    // Commits only if the insert left the transaction open.
    if (TrTbMessages.active())
        TrTbMessages.commit();
}

void TTabs::conversation(int user, int contact) {
    openConversation(user, contact, TrTbMessages);
}

// Records the pair for holdsConversation. The transaction argument lets takeInConversation read
// inside TrTbAux1.
void TTabs::openConversation(int user, int contact, db::Transaction& transaction) {
    if (TrTbMessages.active())
        TrTbMessages.rollback();
    conversationUsers = {user, contact};
    TbMessages.sql = schema::conversationBetween();
    TbMessages.setParam("USUARIO", user);
    TbMessages.setParam("CONTATO", contact);
    TbMessages.open(transaction, db::Query::OpenOn::Last);
}

// Every step runs on TrTbAux1 with a single commit at the end. If a step throws, the next
// runScratch rolls the transaction back.
void TTabs::takeInConversation(int user, int contact, bool readContacts) {
    runScratch(schema::markConversationRead(), {{"USUARIO", user}, {"CONTATO", contact}});
    TbAux1.execSql();
    if (holdsConversation(user, contact)) {
        // The newest ID shown is bound as ULTIMO, so the merge fetches only rows beyond it
        // together with the rows the marking changed.
        TbMessages.setParam("ULTIMO", newestShownMessageId());
        TbMessages.merge(schema::conversationNewerRows(), TrTbAux1, {"DATA", "ID"});
    } else {
        openConversation(user, contact, TrTbAux1);
    }
    if (readContacts)
        TbUsuarios.open(TrTbAux1);
    TrTbAux1.commit();
}

// Message IDs start at 1: an empty conversation takes in every row.
int TTabs::newestShownMessageId() const {
    // For example, rows with IDs 3, 7 and 5 give 7.
    const int column = TbMessages.fieldIndex("ID");
    int newest = 0;
    for (const db::Row& row : TbMessages.allRows())
        newest = std::max(newest, row.value(column).toInt());
    return newest;
}

// With listedUnread false and no unread row from the contact, this is a single read and no write.
// Otherwise it marks read, then reopens so the rows show the new status.
void TTabs::readConversation(int user, int contact, bool listedUnread) {
    if (!listedUnread) {
        conversation(user, contact);
        if (!conversationHoldsUnreadFrom(contact))
            return;
    }
    markRead(user, contact);
    conversation(user, contact);
}

bool TTabs::conversationHoldsUnreadFrom(int contact) const {
    // STATUS 0 counts as unread; sendMessage stores new messages with that value.
    const int sender = TbMessages.fieldIndex("IDUSERFROM");
    const int status = TbMessages.fieldIndex("STATUS");
    return std::any_of(TbMessages.allRows().begin(), TbMessages.allRows().end(), [&](const db::Row& row) {
        return row.value(sender).toInt() == contact && row.value(status).toInt() == 0;
    });
}

// The pair is ordered: (1, 2) and (2, 1) do not match, even though they show the same rows.
bool TTabs::holdsConversation(int user, int contact) const {
    return TbMessages.active() && TbMessages.sql == schema::conversationBetween() &&
           conversationUsers == std::pair{user, contact};
}

// Clearing the parameters stops a search's PADRAO from staying bound.
void TTabs::openUsers(const QStringList& sql, int user) {
    if (TrTbUsuarios.active())
        TrTbUsuarios.rollback();
    TbUsuarios.sql = sql;
    TbUsuarios.clearParams();
    TbUsuarios.setParam("USUARIO", user);
    TbUsuarios.open();
}

// Recorded so that holdsContactsOf can check whose list is open.
void TTabs::contactsWithUnread(int user) {
    contactsUser = user;
    openUsers(schema::contactList(), user);
}

bool TTabs::userEditPending() const {
    const db::Query::State state = TbUsuarios.state();
    return state == db::Query::State::Insert || state == db::Query::State::Edit;
}

// False while a row is being inserted or edited, so the caller does not reopen over pending
// changes.
bool TTabs::holdsContactsOf(int user) const {
    return !userEditPending() && contactsUser == user && TbUsuarios.sql == schema::contactList();
}

// Keeps the statement and the bound values from the last openUsers.
void TTabs::reopenContacts() {
    TbUsuarios.open();
}

// Commits only if executing left the scratch transaction open.
void TTabs::markRead(int user, int contact) {
    runScratch(schema::markConversationRead(), {{"USUARIO", user}, {"CONTATO", contact}});
    TbAux1.execSql();
    if (TrTbAux1.active())
        TrTbAux1.commit();
}

QString TTabs::userName(int id) {
    return scalar(schema::userName(), {{"ID", id}}).toString();
}

QList<int> TTabs::userIds() {
    runScratch(schema::allUserIds(), {});
    TbAux1.open();
    QList<int> ids;
    for (const db::Row& row : TbAux1.allRows())
        ids << row.value(0).toInt();
    TrTbAux1.commit();
    return ids;
}

int TTabs::userCount() {
    return scalar(schema::userCount()).toInt();
}

// Reads only the current first row. With no match the optional stays empty.
std::optional<TUsuarioAtual> TTabs::findUser(const QString& name) {
    runScratch(schema::userByNameForLogin(), {{"USUARIO", name}});
    TbAux1.open();
    std::optional<TUsuarioAtual> user;
    if (!TbAux1.isEmpty())
        user = TUsuarioAtual{TbAux1.asInteger("ID"), TbAux1.asString("USUARIO"), TbAux1.asString("SENHA"),
                             TbAux1.asInteger("NIVEL"), TbAux1.asString("TIPOUSUARIO")};
    TrTbAux1.commit();
    return user;
}

void TTabs::usersForMaintenance(int user) {
    openUsers(schema::otherUsersMaintenanceList(), user);
}

void TTabs::newUser() {
    TbUsuarios.append();
}

// ID 0 is treated as no current row.
bool TTabs::editUser() {
    if (!TbUsuarios.active() || TbUsuarios.asInteger("ID") == 0)
        return false;
    TbUsuarios.edit();
    return true;
}

// post is the only write. TrTbUsuarios ends with the statement, so no commit call follows.
void TTabs::saveUser(const UserValues& values) {
    TbUsuarios.setValue("USUARIO", values.USUARIO);
    TbUsuarios.setValue("SENHA", values.SENHA);
    TbUsuarios.setValue("NIVEL", values.NIVEL);
    TbUsuarios.setValue("TIPOUSUARIO", values.TIPOUSUARIO);
    TbUsuarios.post();
}

// Does nothing when merely browsing.
void TTabs::cancelUser() {
    if (userEditPending())
        TbUsuarios.cancel();
}

// Unlike openUsers, this commits what the users' transaction left open instead of rolling it back.
void TTabs::searchUsers(int user, const QString& text) {
    if (TrTbUsuarios.active())
        TrTbUsuarios.commit();
    TbUsuarios.sql = schema::userMaintenanceSearch();
    TbUsuarios.clearParams();
    TbUsuarios.setParam("USUARIO", user);
    TbUsuarios.setParam("PADRAO", schema::patternContaining(text));
    TbUsuarios.open();
}

// Ends the open work of the users and messages queries before closing.
void TTabs::closeAll() {
    if (TrTbUsuarios.active())
        TrTbUsuarios.rollback();
    if (TrTbMessages.active())
        TrTbMessages.rollback();
    ConQuolla.close();
}

// Sets the statement directly, without runScratch, so the scratch parameters already bound stay in
// place.
TTabs::Banner TTabs::readBanner() {
    TbAux1.sql = schema::bannerParameters();
    TbAux1.open();
    Banner banner{TbAux1.asString("MSGCAB_TIPO"), TbAux1.asString("MSGCAB_BLOB")};
    TrTbAux1.commit();
    return banner;
}

void TTabs::openParameters() {
    if (TrTbParGlobais.active())
        TrTbParGlobais.rollback();
    TbParGlobais.sql = schema::parametersRow();
    TbParGlobais.open();
}

// An empty parameters query starts a new row; otherwise the current row is edited.
void TTabs::editParameters() {
    if (TbParGlobais.isEmpty())
        TbParGlobais.append();
    else
        TbParGlobais.edit();
}

bool TTabs::editingParameters() const {
    const db::Query::State state = TbParGlobais.state();
    return state == db::Query::State::Edit || state == db::Query::State::Insert;
}

// If the commit's reply is lost, the row is read again: matching values count as success, any
// difference rethrows UnconfirmedCommit.
void TTabs::saveParameters(const QMap<QString, QVariant>& changes) {
    for (auto change = changes.begin(); change != changes.end(); ++change)
        TbParGlobais.setValue(change.key(), change.value());
    TbParGlobais.post();
    try {
        TrTbParGlobais.commit();
    } catch (const db::UnconfirmedCommit&) {
        // The reply to the commit may be all that was lost: the row tells whether it was stored.
        if (!parametersStoredAs(changes))
            throw;
    }
}

// Reads a fresh copy of the parameters on the scratch query, moves to the edited row's ID, and
// compares every changed column with its stored value.
bool TTabs::parametersStoredAs(const QMap<QString, QVariant>& changes) {
    runScratch(schema::parametersRow(), {});
    TbAux1.open();
    TbAux1.locate("ID", TbParGlobais.value("ID"));
    const bool stored =
        std::all_of(changes.keyValueBegin(), changes.keyValueEnd(), [this](const auto& change) {
            return sameStoredValue(TbAux1.value(change.first), change.second);
        });
    TrTbAux1.commit();
    return stored;
}

// The ID is read before the commit because the query may not be active afterwards. Reopening then
// returns to the same row by its ID.
void TTabs::reloadParameters() {
    const QVariant id = TbParGlobais.value("ID");
    if (TrTbParGlobais.active())
        TrTbParGlobais.commit();
    if (!TbParGlobais.active())
        TbParGlobais.open();
    TbParGlobais.locate("ID", id);
}

void TTabs::cancelParameters() {
    TbParGlobais.cancel();
}
