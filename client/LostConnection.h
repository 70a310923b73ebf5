#pragma once

#include "client/TabsF.h"

#include <QObject>
#include <QPoint>
#include <QSize>

// What the user sees of a lost database connection: the question how to go on, and the busy
// indicator over the conversation grid while the connection is down.

// Asks a two-way question in a task-style box: 6 for the first button, 7 for the second, 2 when
// it was dismissed with Escape or its close button, 0 when no box could be shown. An empty
// caption gives the program's file name, an empty title "Questão:".
namespace pergunta {
constexpr int first = 6;
constexpr int second = 7;
constexpr int dismissed = 2;
constexpr int notShown = 0;
} // namespace pergunta
int ExibirPergunta(QString caption, QString title, const QString& text, const QString& first,
                   const QString& second);

// The question asked when an operation finds the connection lost.
TTabs::RecoveryAnswer askToReconnect();

// What the hookup needs of the main window to show its busy indicator over the conversation grid.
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

// Shows the host's busy indicator, centred over the conversation grid, while the data module's
// connection is lost, and hides it when the connection is back.
class BusyIndicatorHookup : public QObject {
public:
    BusyIndicatorHookup(TTabs& tabs, BusyIndicatorHost& host, QObject* parent = nullptr);

    static QPoint busyIndicatorPosition(QPoint messagesPanel, QSize messagesGrid, QSize indicator);

private:
    void show();

    BusyIndicatorHost& host;
};
