/*
 * This file asks the reconnection question in a message box and turns the clicked button into a
 * recovery answer. It also places and shows the busy indicator over the conversation grid when the
 * connection is lost, and hides it when the connection is restored.
 */
#include "client/LostConnection.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

int ExibirPergunta(QString caption, QString title, const QString& text, const QString& first,
                   const QString& second) {
    // Without a QApplication no message box can be created, so the question reports that nothing
    // was shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return pergunta::notShown;
    if (caption.isEmpty())
        caption = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (title.isEmpty())
        title = "Questão:";

    // Creating the box with NoButton leaves only the buttons added below.
    QMessageBox box(QMessageBox::Information, caption, title, QMessageBox::NoButton);
    box.setInformativeText(text);
    // Both answers share AcceptRole; they are told apart by clickedButton(), not by their role.
    QPushButton* firstButton = box.addButton(first, QMessageBox::AcceptRole);
    QPushButton* secondButton = box.addButton(second, QMessageBox::AcceptRole);
    // Escape and the close button give the dismissed answer through a button nobody sees.
    QPushButton* dismiss = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(dismiss);
    dismiss->hide();
    // The return value of exec() is not used. The answer comes from clickedButton(), which is the
    // hidden cancel button when the box is dismissed.
    box.exec();

    if (box.clickedButton() == firstButton)
        return pergunta::first;
    if (box.clickedButton() == secondButton)
        return pergunta::second;
    return pergunta::dismissed;
}

TTabs::RecoveryAnswer askToReconnect() {
    const int answer = ExibirPergunta(
        "A conexão foi perdida. Tentar reconectar?",
        "A conexão com a internet não está parecendo estável no momento, o que gostaria de fazer?",
        "É interessante verificar se outros aplicativos estão conseguindo se conectar com a internet.",
        "Tentar Novamente", "Aguardar");
    // notShown becomes NotAsked; any other code, the dismissed one included, becomes Dismissed.
    switch (answer) {
    case pergunta::first:
        return TTabs::RecoveryAnswer::GiveUpOperation;
    case pergunta::second:
        return TTabs::RecoveryAnswer::Wait;
    case pergunta::notShown:
        return TTabs::RecoveryAnswer::NotAsked;
    default:
        return TTabs::RecoveryAnswer::Dismissed;
    }
}

BusyIndicatorHookup::BusyIndicatorHookup(TTabs& tabs, BusyIndicatorHost& host, QObject* parent)
    : QObject(parent), host(host) {
    // The position is worked out again from the host's current geometry on every loss, so a
    // resized window still centres the indicator.
    connect(&tabs, &TTabs::connectionLost, this, &BusyIndicatorHookup::show);
    connect(&tabs, &TTabs::connectionRestored, this, [this] { this->host.hideBusyIndicator(); });
}

void BusyIndicatorHookup::show() {
    host.showBusyIndicator(busyIndicatorPosition(host.messagesPanelPosition(), host.messagesGridSize(),
                                                 host.busyIndicatorSize()));
}

// The indicator is centred on the grid, offset by the panel. Example: panel (10, 20), grid 300×200
// and indicator 33×33 give (10+150-16, 20+100-16) = (144, 104).
QPoint BusyIndicatorHookup::busyIndicatorPosition(QPoint messagesPanel, QSize messagesGrid, QSize indicator) {
    // Integer division truncates toward zero, as the layout expects.
    return {messagesPanel.x() + messagesGrid.width() / 2 - indicator.width() / 2,
            messagesPanel.y() + messagesGrid.height() / 2 - indicator.height() / 2};
}
