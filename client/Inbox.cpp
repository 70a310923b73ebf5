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
        runReporting("TbUsuariosAfterScroll", [&] { senderName = this->senderName(*senderId); });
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

// One pass for a message that came in: the conversation in sight takes in what it does not show
// yet, the contact's messages in it marked read, and the counts are read again when one changed.
// While the window is hidden the sender becomes the selected contact and its conversation is the
// one in sight.
void Inbox::showIncoming(int senderId, bool hidden) {
    const int selected = TbUsuarios.asInteger("ID");
    const bool followSender = hidden && listedContact(senderId) != nullptr;
    const int shown = followSender ? senderId : selected;
    // A message from the contact in sight is read at once: unless the list showed unread ones
    // from it, no count changes.
    const bool readCounts = (senderId != shown || shownUnread(shown) > 0) && contactQueryHoldsContacts();
    Tabs.takeInConversation(UsuarioAtual.ID, shown, readCounts);
    if (!readCounts && !followSender)
        return;
    ScrollNotificationPause pause(TbUsuarios);
    if (readCounts)
        TbUsuarios.loadFrom(Tabs.userRows());
    TbUsuarios.locate("ID", shown);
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

// A listed sender's name is in its contact row; only another one is read from the database.
QString Inbox::senderName(int id) {
    const db::Row* row = listedContact(id);
    return row ? row->value(TbUsuarios.fieldIndex("USUARIO")).toString() : Tabs.userName(id);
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
