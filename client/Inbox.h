#pragma once

#include "platform/widgets/RowSet.h"

#include <QObject>

#include <functional>
#include <memory>

class IdleQueue;
class TTabs;

namespace db {
class EventListener;
}

// The logged-in user's incoming side: the contact list with its unread counts, the listener
// for the database events that announce new messages and new users, and what a new message or
// a new selection marks read. It tells the window what to show through its signals.
class Inbox : public QObject {
    Q_OBJECT

public:
    // hidden: whether the window is out of the user's sight (in the tray, or minimised).
    Inbox(TTabs& tabs, std::function<bool()> hidden, QObject* parent = nullptr);
    ~Inbox() override;

    // The contact list's own copy of the contact rows, its current row the selected contact: the
    // user dialog lists its rows through the same query while the list stays in sight.
    RowSet TbUsuarios{"TbUsuarios"};
    db::EventListener& EaTbMessages() const { return *listener; }

    // Listens for the logged-in user's new messages from every user, and for new users.
    void MontaEventos();
    void EaTbMessagesAlert(const QString& eventName);
    void listen(bool on);

    // Marks the selected contact's messages read and shows the conversation; the counts are
    // read again when the selected contact showed unread ones, or always when asked.
    enum class ContactCounts { ReadAgain, ReadAgainIfChanged };
    void readSelectedConversation(ContactCounts counts);
    // Shows the contact rows the data module holds, staying on the selected contact.
    void showContacts();
    bool contactQueryHoldsContacts() const;
    // The sum of the unread counts of the list.
    qlonglong unreadTotal() const;

signals:
    void countsChanged();
    void notify(const QString& text);
    // A step failed; routine names the window's routine that reports it.
    void failed(const QString& routine, const QString& failure);

private:
    void runReporting(const char* routine, const std::function<void()>& steps);
    void showIncoming(int senderId, bool hidden);
    void newUserArrived();
    void catchUpAfterReconnection();
    QString senderName(int id);
    const db::Row* listedContact(int id) const;
    qlonglong shownUnread(int id) const;

    TTabs& Tabs;
    std::function<bool()> hiddenFromUser;
    std::unique_ptr<db::EventListener> listener;
    IdleQueue* idleJobs;
};
