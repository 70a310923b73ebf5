#include "client/Inbox.h"

#include "client/IdleQueue.h"
#include "client/Session.h"
#include "client/TabsF.h"
#include "common/Schema.h"
#include "platform/db/EventListener.h"
#include "platform/widgets/GuardedApplication.h"

#include <algorithm>

Inbox::Inbox(TTabs& tabs, std::function<bool()> hidden, QObject* parent)
    : QObject(parent), Tabs(tabs), hiddenFromUser(std::move(hidden)), listener(tabs.newEventListener()),
      idleJobs(new IdleQueue([&tabs] { return tabs.busy(); }, this)) {
    connect(&TbUsuarios, &RowSet::dataChanged, this, &Inbox::countsChanged);
    connect(listener.get(), &db::EventListener::alert, this, [this](const QString& name) {
        idleJobs->post([this, name] { EaTbMessagesAlert(name); }, IdleQueue::Wait::ForOperations);
    });
    // Messages that arrived while the connection was down raised no event here: read the lists
    // again once it is back, when no operation and no dialog is running any more.
    connect(&Tabs, &TTabs::connectionRestored, this, [this] {
        idleJobs->post([this] { catchUpAfterReconnection(); }, IdleQueue::Wait::ForOperationsAndModals,
                       "catch-up");
    });
}

Inbox::~Inbox() = default;

// Nothing here was started by the user: a connection lost meanwhile shows no box.
void Inbox::runReporting(const char* routine, const std::function<void()>& steps) {
    runReportingErrors([&] { Tabs.runInBackground(steps); },
                       [this, routine](const QString& failure) { emit failed(routine, failure); });
}

void Inbox::listen(bool on) {
    listener->setActive(on);
}

void Inbox::MontaEventos() {
    QStringList names;
    for (const int id : Tabs.userIds())
        names << schema::newMessageEvent(UsuarioAtual.ID, id);
    names << schema::newUserEvent;
    listener->setNames(names);
}

void Inbox::EaTbMessagesAlert(const QString& eventName) {
    if (eventName == schema::newUserEvent) {
        newUserArrived();
        return;
    }
    const std::optional<int> senderId = schema::newMessageSender(eventName, UsuarioAtual.ID);
    if (!senderId)
        return;
    const bool hidden = hiddenFromUser();
    // Only the notification shown while the window is hidden names the sender.
    QString senderName;
    if (hidden)
        runReporting("TbUsuariosAfterScroll", [&] { senderName = Tabs.userName(*senderId); });
    runReporting("TbUsuariosAfterScroll", [&] { showIncoming(*senderId, hidden); });
    if (!senderName.isEmpty())
        emit notify("Nova Mensagem de " + senderName + "!");
}

// A user created after the list was built: its messages are listened for, and it is listed.
void Inbox::newUserArrived() {
    if (UsuarioAtual.USUARIO.isEmpty())
        return;
    MontaEventos();
    if (TbUsuarios.active())
        runReporting("TbUsuariosAfterScroll", [this] { readSelectedConversation(ContactCounts::ReadAgain); });
}

// One pass for a message that came in: what the selected contact sent is marked read and the
// conversation and the counts are read again. While the window is hidden the sender becomes
// the selected contact, and what it sent is marked read too.
void Inbox::showIncoming(int senderId, bool hidden) {
    const int selected = TbUsuarios.asInteger("ID");
    const bool followSender = hidden && listedContact(senderId) != nullptr;
    // A message from the selected contact is read at once: unless the list showed unread ones
    // from it, no count changes.
    const bool countsChange = senderId != selected || shownUnread(selected) > 0;
    Tabs.markRead(UsuarioAtual.ID, selected);
    if (followSender && senderId != selected)
        Tabs.markRead(UsuarioAtual.ID, senderId);
    bool onSender = false;
    {
        ScrollNotificationPause pause(TbUsuarios);
        if (countsChange && contactQueryHoldsContacts()) {
            Tabs.reopenContacts();
            TbUsuarios.loadFrom(Tabs.userRows());
            onSender = followSender && TbUsuarios.locate("ID", senderId);
            if (!onSender)
                TbUsuarios.locate("ID", selected);
        } else {
            onSender = followSender && TbUsuarios.locate("ID", senderId);
        }
    }
    emit showConversation(onSender ? senderId : selected);
}

void Inbox::readSelectedConversation(ContactCounts counts) {
    const int contactId = TbUsuarios.asInteger("ID");
    const bool countChanges = counts == ContactCounts::ReadAgain || shownUnread(contactId) > 0;
    Tabs.readConversation(UsuarioAtual.ID, contactId, countChanges);
    // While the user dialog lists its own rows through the contact query, the contact list
    // keeps its rows and the dialog keeps its list and any row it is editing.
    if (countChanges && contactQueryHoldsContacts()) {
        Tabs.reopenContacts();
        showContacts();
    }
}

bool Inbox::contactQueryHoldsContacts() const {
    return Tabs.holdsContactsOf(UsuarioAtual.ID);
}

// The reload and the return to the same contact are not a new selection.
void Inbox::showContacts() {
    ScrollNotificationPause pause(TbUsuarios);
    const QVariant selected = TbUsuarios.value("ID");
    TbUsuarios.loadFrom(Tabs.userRows());
    TbUsuarios.locate("ID", selected);
}

void Inbox::catchUpAfterReconnection() {
    if (!UsuarioAtual.USUARIO.isEmpty() && TbUsuarios.active())
        runReporting("TbUsuariosAfterScroll", [this] { readSelectedConversation(ContactCounts::ReadAgain); });
}

const db::Row* Inbox::listedContact(int id) const {
    const int column = TbUsuarios.fieldIndex("ID");
    if (column < 0)
        return nullptr;
    const auto row = std::find_if(TbUsuarios.allRows().begin(), TbUsuarios.allRows().end(),
                                  [&](const db::Row& row) { return row.value(column).toInt() == id; });
    return row == TbUsuarios.allRows().end() ? nullptr : &*row;
}

qlonglong Inbox::shownUnread(int id) const {
    const db::Row* row = listedContact(id);
    return row ? row->value(TbUsuarios.fieldIndex("QTD")).toLongLong() : 0;
}

qlonglong Inbox::unreadTotal() const {
    qlonglong unread = 0;
    if (TbUsuarios.active()) {
        const int count = TbUsuarios.fieldIndex("QTD");
        for (const db::Row& row : TbUsuarios.allRows())
            unread += row.value(count).toLongLong();
    }
    return unread;
}
