#pragma once

#include "client/Session.h"
#include "platform/db/RowSource.h"

#include <QMap>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace db {
class Connection;
class DbError;
class EventListener;
class Query;
class Transaction;
enum class RecoverAction;
} // namespace db

struct TabsTables;

// The client's data module: the one connection to the shared database with its transactions
// and queries, all its own, and the questions the program asks of the database. Windows call
// its named operations and read the lists through read-only row sources; it shows no window.
class TTabs : public QObject {
    Q_OBJECT

public:
    explicit TTabs(QObject* parent = nullptr);
    ~TTabs() override;

    // What the user chose when an operation found the connection lost.
    enum class RecoveryAnswer {
        // Take the connection offline and end the failed operation without an error.
        GiveUpOperation,
        // Reconnect and repeat the failed operation.
        Wait,
        Dismissed,
        // No question could be shown: the failure goes on to the operation's caller.
        NotAsked,
    };
    using RecoveryQuestion = std::function<RecoveryAnswer()>;
    // Asked whenever an operation fails on a lost connection; without one the failure goes on.
    void setRecoveryQuestion(RecoveryQuestion question) { askRecovery = std::move(question); }

    // Clears the connection's parameter list and sets the client's parameters, in order.
    void configureConnection(const QString& server, int port);
    // The office database's account and file on the given server, for any connection.
    static void describeConnection(db::Connection& connection, const QString& server, int port);
    void openConnection();
    // True while an operation runs, a recovery question it waits on included.
    bool busy() const;
    // Runs work the user did not start (an incoming message, the counts, the catch-up). When the
    // connection drops under it, nothing is asked and nothing is shown: the catch-up after the
    // reconnection redoes it. Returns false when the work was dropped so; other failures go on.
    bool runInBackground(const std::function<void()>& work);
    // A listener for database events on this module's connection.
    std::unique_ptr<db::EventListener> newEventListener(QObject* parent = nullptr);

    // The rows the lists show, to read and browse: the user query (the contact list's or the
    // user dialog's), the conversation and the parameters row.
    db::RowSource& userRows();
    db::RowSource& conversationRows();
    db::RowSource& parameterRows();

    // The questions the program asks of the database. Each runs its statement, reads what it
    // needs and ends the transaction it used; the windows never compose statements themselves.

    // Stores a message from one user to another, stamped with the next message ID and the
    // server's time, and adds it to the end of their conversation. Throws when it could not be
    // stored; nothing is left pending then.
    void sendMessage(int from, int to, const QString& text);
    // Opens the conversation on the messages the two users exchanged, in both directions,
    // standing on the newest.
    void conversation(int user, int contact);
    // The same, with the contact's messages to the user marked read. Marking is a write and a
    // commit: unless the contact list showed unread messages from the contact, the conversation
    // is read first, and marked and read again only when it shows one.
    void readConversation(int user, int contact, bool listedUnread);
    // After a new message, in one transaction: marks read what the contact sent to the user, then
    // shows the conversation with the rows it did not show yet (those newer than the newest it
    // shows and those the marking changed) put in their places, or opens it whole when another
    // conversation was open; with readContacts, reads the contact list again too.
    void takeInConversation(int user, int contact, bool readContacts);
    // Opens the user rows on every other user with the count of their unread messages to the user.
    void contactsWithUnread(int user);
    // Whether the user rows hold the user's contact list (not the user dialog's rows) and no
    // row of it is being changed.
    bool holdsContactsOf(int user) const;
    // Reads the contact list again, on the same statement with the same values.
    void reopenContacts();
    void markRead(int user, int contact);
    QString userName(int id);
    QList<int> userIds();
    int userCount();
    // The user with exactly this name, if there is one.
    std::optional<TUsuarioAtual> findUser(const QString& name);
    // Rolls back what the lists left open and closes the connection.
    void closeAll();

    // The user dialog's rows and the row it changes.

    // Every user but the logged-in one.
    void usersForMaintenance(int user);
    // The same, for the names containing the text as typed.
    void searchUsers(int user, const QString& text);
    // Starts a new user row, numbered with the next value of GN_TBUSUARIOS_ID.
    void newUser();
    // Starts changing the current user row; false when there is none.
    bool editUser();
    struct UserValues {
        QString USUARIO;
        QString SENHA;
        QVariant NIVEL;
        QVariant TIPOUSUARIO;
    };
    // Writes the row being changed with these values and commits; on a failure the row stays
    // pending with them.
    void saveUser(const UserValues& values);
    // Discards the new row or the changes of the current one.
    void cancelUser();
    bool userEditPending() const;

    // The effect key and the message of the header banner, from the first parameters row;
    // both empty when there is no row.
    struct Banner {
        QString effect;
        QString message;
    };
    Banner readBanner();

    // The organisation-wide parameters row, as the parameters dialog edits it.
    // Opens the rows in ID order, discarding whatever was pending.
    void openParameters();
    // Starts changing the first row, or a new row (ID from GN_TBUSUARIOS_ID) when there is none.
    void editParameters();
    bool editingParameters() const;
    // Writes the row being changed with these columns changed; on a failure the row stays in
    // edit with its values.
    void saveParameters(const QMap<QString, QVariant>& changes);
    // Returns to the saved row, after the write or to see another workstation's.
    void reloadParameters();
    void cancelParameters();

signals:
    // The connection went down, or is still down after the recovery question.
    void connectionLost();
    void connectionRestored();

private:
    friend TabsTables& tablesOf(TTabs& tabs);

    db::RecoverAction ConQuollaRecover(QObject* initiator, const db::DbError& error);
    // The first column of the first row of the statement on the scratch query (null when it
    // gives no row).
    QVariant scalar(const QStringList& sql, const QMap<QString, QVariant>& params = {});
    // Opens the user rows on the statement, for the logged-in user bound as :USUARIO.
    void openUsers(const QStringList& sql, int user);
    void runScratch(const QStringList& sql, const QMap<QString, QVariant>& params);
    bool parametersStoredAs(const QMap<QString, QVariant>& changes);
    bool holdsConversation(int user, int contact) const;
    void openConversation(int user, int contact, db::Transaction& transaction);
    int newestShownMessageId() const;
    bool conversationHoldsUnreadFrom(int contact) const;

    std::unique_ptr<TabsTables> tables;
    db::Connection& ConQuolla;
    db::Transaction& TrTbUsuarios;
    db::Transaction& TrTbMessages;
    db::Transaction& TrTbParGlobais;
    db::Transaction& TrTbAux1;
    db::Query& TbUsuarios;
    db::Query& TbMessages;
    db::Query& TbParGlobais;
    db::Query& TbAux1;

    RecoveryQuestion askRecovery;
    // The user and the contact whose conversation was last opened on.
    std::pair<int, int> conversationUsers;
    // The user whose contact list the user rows were last opened on.
    int contactsUser = 0;
};
