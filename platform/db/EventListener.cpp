#include "platform/db/EventListener.h"

#include "platform/db/Access_p.h"
#include "platform/db/Codecs_p.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <ibase.h>

#include <atomic>
#include <mutex>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::IEvents;
using Firebird::ThrowStatusWrapper;

constexpr int deliveryRetryMs = 20;

} // namespace

// Carries deliveries from the client library's thread to the listener's thread, and
// stops carrying them once the listener is gone.
class EventListener::Relay {
public:
    explicit Relay(EventListener* listener) : target(listener) {}

    void post(std::size_t blockIndex, unsigned serial, QByteArray counts) {
        std::lock_guard lock(mutex);
        if (!target)
            return;
        QPointer<EventListener> receiver = target;
        QMetaObject::invokeMethod(
            target,
            [receiver, blockIndex, serial, counts = std::move(counts)] {
                if (receiver)
                    receiver->deliver(blockIndex, serial, counts);
            },
            Qt::QueuedConnection);
    }
    void detach() {
        std::lock_guard lock(mutex);
        target = nullptr;
    }

private:
    std::mutex mutex;
    EventListener* target;
};

// Reference counted: the client library keeps its own reference for as long as it may
// still call back, so the callback outlives both the request and the listener if need be.
// Only the first call counts: a request is answered once, and releasing an answered request
// may call its callback again with nothing.
class EventCallback : public Firebird::IEventCallbackImpl<EventCallback, ThrowStatusWrapper> {
public:
    using Post = std::function<void(QByteArray)>;
    explicit EventCallback(Post post) : post(std::move(post)) {}

    void addRef() override { ++references; }
    int release() override {
        if (--references == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const ISC_UCHAR* events) override {
        if (answered.exchange(true))
            return;
        post(events && length ? QByteArray(reinterpret_cast<const char*>(events), int(length))
                              : QByteArray());
    }
    bool wasAnswered() const { return answered; }

private:
    ~EventCallback() = default;

    Post post;
    std::atomic<int> references{1};
    std::atomic<bool> answered{false};
};

struct EventListener::Block {
    QStringList names;
    QByteArray request;
    FbHandle<IEvents> events;
    FbHandle<EventCallback> callback;
    std::size_t index = 0;
    bool awaitingBaseline = true;
    unsigned serial = 0;
    unsigned generation = 0;
};

EventListener::EventListener(Connection& connection, QObject* parent)
    : QObject(parent), conn(connection), relay(std::make_shared<Relay>(this)) {
    connect(&conn, &Connection::restored, this, [this] {
        if (listening)
            registerAll();
    });
    connect(&conn, &Connection::checked, this, &EventListener::renew);
}

EventListener::~EventListener() {
    relay->detach();
    unregisterAll();
}

void EventListener::setNames(const QStringList& names) {
    const bool wasListening = listening;
    setActive(false);
    eventNames = names;
    setActive(wasListening);
}

void EventListener::setActive(bool active) {
    if (active == listening)
        return;
    listening = active;
    if (active)
        registerAll();
    else
        unregisterAll();
}

void EventListener::registerAll() {
    unregisterAll();
    for (qsizetype first = 0; first < eventNames.size(); first += namesPerBlock) {
        auto block = std::make_unique<Block>();
        block->names = eventNames.mid(first, namesPerBlock);
        block->request = eventBlock(block->names);
        block->index = blocks.size();
        blocks.push_back(std::move(block));
    }
    for (auto& block : blocks)
        queue(*block);
}

void EventListener::unregisterAll() {
    releaseAnswered();
    for (auto& block : blocks)
        cancelRequest(*block);
    blocks.clear();
}

// The client library reuses the slot of an answered request for the next request queued on
// the attachment, and releasing the answered request's handle cancels whatever occupies its
// slot then. So every answered handle is released before anything new is queued. Should a
// request be answered between this sweep and the next queue, the late release cancels the
// new request, whose empty answer then queues it again with the counts last seen.
void EventListener::releaseAnswered() {
    for (auto& block : blocks) {
        if (block->events && block->callback && block->callback->wasAnswered())
            block->events.reset();
    }
}

void EventListener::cancelRequest(Block& block) {
    if (!block.events)
        return;
    if (block.generation != conn.generation() || !conn.connected()) {
        block.events.reset();
        return;
    }
    try {
        detail::Access::run(
            conn, this, [&](ThrowStatusWrapper* status, IAttachment*) { block.events->cancel(status); },
            Connection::OnLoss::Background);
        block.events.forget();
    } catch (const DbError&) {
        block.events.reset();
    }
}

// A queue that fails for a lost connection, or that finds the connection down, is queued again
// when the connection is restored. The request carries the counts last seen, so anything posted
// since is answered at once.
void EventListener::queue(Block& block) {
    if (!conn.connected()) {
        block.events.reset();
        return;
    }
    releaseAnswered();
    // Numbered across the listener, so a late delivery to a replaced block is never taken for its
    // successor's.
    const unsigned serial = block.serial = ++lastSerial;
    FbHandle<EventCallback> callback(
        new EventCallback([relay = relay, index = block.index, serial](QByteArray counts) {
            relay->post(index, serial, std::move(counts));
        }));
    try {
        detail::Access::run(
            conn, this,
            [&](ThrowStatusWrapper* status, IAttachment* attachment) {
                block.events.reset(
                    attachment->queEvents(status, callback.get(), unsigned(block.request.size()),
                                          reinterpret_cast<const unsigned char*>(block.request.constData())));
            },
            Connection::OnLoss::Background);
        block.generation = conn.generation();
    } catch (const DbError&) {
        block.events.reset();
    }
    block.callback = std::move(callback);
}

// A delivery that comes while an operation of the connection runs (its wait keeps the window's
// events going) waits until that operation is over: the two would work on the same requests.
void EventListener::deliver(std::size_t blockIndex, unsigned serial, const QByteArray& counts) {
    if (!listening || blockIndex >= blocks.size())
        return;
    if (conn.busy()) {
        QTimer::singleShot(deliveryRetryMs, this,
                           [this, blockIndex, serial, counts] { deliver(blockIndex, serial, counts); });
        return;
    }
    Block& block = *blocks[blockIndex];
    if (serial != block.serial)
        return;
    if (counts.isEmpty()) {
        // Cancelled under us, or the link gave up: ask again with the counts last seen. A lost
        // connection registers everything anew when it is restored.
        queue(block);
        return;
    }
    const std::vector<quint32> before = countsIn(block.request);
    const std::vector<quint32> after = countsIn(counts);
    // Collected before the first alert: a handler that runs a statement may see the connection
    // come back, which registers every block anew and frees this one.
    std::vector<std::pair<QString, int>> arrived;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (after[i] > before[i])
            arrived.emplace_back(block.names[int(i)], int(after[i] - before[i]));
    }
    // A request made with no counts is answered at once with the server's current
    // counts: that answer is the starting point, not an event.
    const bool baseline = std::exchange(block.awaitingBaseline, false);
    block.request = counts.left(block.request.size());
    queue(block);
    if (baseline)
        return;
    for (const auto& [name, count] : arrived)
        emit alert(name, count);
}

// Renews every waiting request, so an event link that died without a word is replaced. The
// new request carries the counts last seen, so an event posted between the cancel and the
// new request is answered at once. A request already answered is left to its delivery.
void EventListener::renew() {
    if (!listening)
        return;
    releaseAnswered();
    for (auto& block : blocks) {
        if (block->callback && block->callback->wasAnswered())
            continue;
        cancelRequest(*block);
        queue(*block);
    }
}

} // namespace db
