#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "update/TAtualizacaoFTP.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>
#include <utility>

// The logged-in user; ID 0 and an empty name mean that nobody is logged in.
struct TUsuarioAtual {
    int ID = 0;
    QString USUARIO;
    QString SENHA;
    int NIVEL = 0;
    QString TIPOUSUARIO;
};

// Connection and window values read from the settings file when the main window starts.
struct StationSettings {
    QString Host;
    int Port = 0;
    int AuxPort = 0;
    int Left = 0;
    int Top = 0;
};

extern TUsuarioAtual UsuarioAtual;
extern StationSettings stationSettings;
// How the main window is being left: empty, "Mn" or "Pp".
extern QString ModoSaida;

// What the data module needs of the main window to show its busy indicator over the
// conversation grid while the connection is lost.
class BusyIndicatorHost {
public:
    virtual ~BusyIndicatorHost() = default;
    virtual QPoint messagesPanelPosition() const = 0;
    virtual QSize messagesGridSize() const = 0;
    virtual QSize busyIndicatorSize() const = 0;
    // Moves the indicator to the point, shows it and starts its animation.
    virtual void showBusyIndicator(QPoint topLeft) = 0;
    virtual void hideBusyIndicator() = 0;
};

// The client's data module: the one connection to the shared database, its transactions
// and queries, and the answers to a lost connection.
class TTabs : public QObject, private UpdateMessages {
    Q_OBJECT

public:
    static constexpr int resultFirst = 6;
    static constexpr int resultSecond = 7;
    static constexpr int resultDismissed = 2;
    static constexpr int resultNotShown = 0;

    explicit TTabs(QObject* parent = nullptr);

    db::Connection ConQuolla;
    db::Transaction TrTbUsuarios;
    db::Transaction TrTbMessages;
    db::Transaction TrTbParGlobais;
    db::Transaction TrTbAux1;
    db::Query TbUsuarios;
    db::Query TbMessages;
    db::Query TbParGlobais;
    db::Query TbAux1;
    // The update check of the start-up; the client never installs.
    TAtualizacaoFTP updater;

    void setBusyIndicatorHost(BusyIndicatorHost* host) { busyHost = host; }
    // Clears the connection's parameter list and sets the client's parameters, in order.
    void configureConnection(const QString& server, int port);
    // The office database's account and file on the given server, for any connection.
    static void describeConnection(db::Connection& connection, const QString& server, int port);

    void ConQuollaLost();
    db::RecoverAction ConQuollaRecover(QObject* initiator, const db::DbError& error);
    void ConQuollaRestored();

    static QPoint busyIndicatorPosition(QPoint messagesPanel, QSize messagesGrid, QSize indicator);

    // The questions the program asks of the database. Each runs its statement, reads what it
    // needs and ends the transaction it used; the windows never compose statements themselves.

    // The generator's next value.
    int nextId(const QString& generator);
    // Stores a message from one user to another, stamped with the next message ID and the
    // server's time, and adds it to the end of their conversation in TbMessages. Throws when
    // it could not be stored; nothing is left pending then.
    void sendMessage(int from, int to, const QString& text);
    // Opens TbMessages on the messages the two users exchanged, in both directions, standing
    // on the newest.
    void conversation(int user, int contact);
    // The same, with the contact's messages to the user marked read. Marking is a write and a
    // commit: unless the contact list showed unread messages from the contact, the conversation
    // is read first, and marked and read again only when it shows one.
    void readConversation(int user, int contact, bool listedUnread);
    // Opens TbUsuarios on every other user with the count of their unread messages to the user.
    void contactsWithUnread(int user);
    // Whether TbUsuarios holds the user's contact list (not the user dialog's rows) and no
    // row of it is being changed.
    bool holdsContactsOf(int user) const;
    // Reopens TbUsuarios on the same statement, with the same values.
    void reopenContacts();
    bool userEditPending() const;
    void markRead(int user, int contact);
    QString userName(int id);
    QList<int> userIds();
    int userCount();
    // The user with exactly this name, if there is one.
    std::optional<TUsuarioAtual> findUser(const QString& name);
    // Opens TbUsuarios on every user but the logged-in one, for the user dialog.
    void usersForMaintenance(int user);
    // The same, for the names containing the text as typed.
    void searchUsers(int user, const QString& text);
    // Rolls back what the lists left open and closes the connection.
    void closeAll();

    // The effect key and the message of the header banner, from the first parameters row;
    // both empty when there is no row.
    struct Banner {
        QString effect;
        QString message;
    };
    Banner readBanner();

    // The organisation-wide parameters row in TbParGlobais, as the parameters dialog edits it.
    // Opens the rows in ID order, discarding whatever was pending.
    void openParameters();
    // Starts changing the first row, or a new row (ID from GN_TBUSUARIOS_ID) when there is none.
    void editParameters();
    bool editingParameters() const;
    // Writes the row being changed; on a failure the row stays in edit with its values.
    void saveParameters();
    // Commits the write and returns to the saved row.
    void reloadParameters();
    void cancelParameters();

private:
    // The first column of the first row of the statement on the scratch query (null when it
    // gives no row).
    QVariant scalar(const QStringList& sql, const QMap<QString, QVariant>& params = {});
    // Opens TbUsuarios on the statement, for the logged-in user bound as :USUARIO.
    void openUsers(const QStringList& sql, int user);
    void runScratch(const QStringList& sql, const QMap<QString, QVariant>& params);
    void report(const QString& text) override;
    int ExibirPergunta(QString caption, QString title, const QString& text, const QString& first,
                       const QString& second);
    void showBusyIndicator();

    bool holdsConversation(int user, int contact) const;
    bool conversationHoldsUnreadFrom(int contact) const;

    BusyIndicatorHost* busyHost = nullptr;
    // The user and the contact whose conversation TbMessages was last opened on.
    std::pair<int, int> conversationUsers;
    // The user whose contact list TbUsuarios was last opened on.
    int contactsUser = 0;
};
