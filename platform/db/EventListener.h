#pragma once

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {

// Listens for database events posted by POST_EVENT. The names are registered in blocks
// of at most fifteen (the limit of one event request); each block is queued again after
// every delivery, with the counts it has seen, so no event posted in between is missed.
// Deliveries arrive on the listener's thread, and the registration is renewed whenever the
// connection comes back or has been checked.
class EventListener : public QObject {
    Q_OBJECT

public:
    static constexpr int namesPerBlock = 15;

    explicit EventListener(Connection& connection, QObject* parent = nullptr);
    ~EventListener() override;

    void setNames(const QStringList& names);
    const QStringList& names() const { return eventNames; }
    void setActive(bool active);
    bool active() const { return listening; }

signals:
    void alert(const QString& name, int count);

private:
    struct Block;
    class Relay;

    void registerAll();
    void unregisterAll();
    void releaseAnswered();
    void cancelRequest(Block& block);
    void queue(Block& block);
    void deliver(std::size_t blockIndex, unsigned serial, const QByteArray& counts);
    void renew();

    Connection& conn;
    QStringList eventNames;
    bool listening = false;
    std::shared_ptr<Relay> relay;
    std::vector<std::unique_ptr<Block>> blocks;
    unsigned lastSerial = 0;
};

} // namespace db
