#pragma once

#include "client/LostConnection.h"
#include "client/TabsF.h"
#include "platform/os/DesktopNotifications.h"
#include "platform/widgets/RowSet.h"

#include <QIcon>
#include <QMainWindow>

#include <functional>

class BusyIndicator;
class ConversationSearch;
class HeaderBanner;
class Inbox;
class QueryTableModel;
class QAction;
class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class QKeyEvent;
class QTextEdit;
class QWidget;

// The client's main window: contacts on the left, the conversation and the
// message entry on the right, the toolbar and menus above. Closing it only
// hides it to the tray; the exit commands end the program.
class TMessages : public QMainWindow, public BusyIndicatorHost {
    Q_OBJECT

public:
    explicit TMessages(TTabs& tabs, QWidget* parent = nullptr);
    ~TMessages() override;

    // The picture of the program's windows and of its tray entry.
    static QIcon programIcon();
    // Caption prefix with the version stamp of a program file: its modification time,
    // "ddmmyy_hhnnss", to its own second.
    static QString versionTitle(const QString& programPath);

    QPoint messagesPanelPosition() const override;
    QSize messagesGridSize() const override;
    QSize busyIndicatorSize() const override;
    void showBusyIndicator(QPoint topLeft) override;
    void hideBusyIndicator() override;

    void rocarUsurio1Click();
    void Sair1Click();
    void SairdoSistema1Click();
    void Configuraes1Click();
    void Usurios1Click();
    void Pesquisar1Click();
    void TrayIcon1DblClick();
    void ApplicationEvents1Minimize();
    void AjustaBotoes();
    // Reads the header message and its effect and shows it in one of the three banner strips,
    // or in none.
    void MontaCabecalho();

    void AbreTabelas();
    void TbUsuariosAfterScroll();
    void BtEnviarClick();
    void MostraNotificacao(const QString& text);
    void NotificationCenter1ReceiveLocalNotification();

    DesktopNotifications NotificationCenter1;

private:
    Inbox* const incoming;

public:
    // The new messages, the contact list and its counts.
    Inbox& inbox() const { return *incoming; }
    // The contact list, its current row the selected contact.
    RowSet& TbUsuarios;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void buildToolbar(QWidget* central);
    void buildBanner(QWidget* central);
    void buildBody(QWidget* central);
    void buildMenus();
    void buildTray();
    void readSettings();
    void loginFromSettings();
    bool runLogin();
    void setUserTitle();
    void focusMessageEntry();
    void setUpGrids();
    void runReportingFailure(const char* routine, const std::function<void()>& steps);
    void reportFailure(const QString& routine, const QString& failure);
    void showConversation();
    bool EdMsgKeyDown(QKeyEvent* event);
    void limitMessageLength();
    bool hiddenFromUser() const;
    void showUnreadTotal();

    TTabs& Tabs;
    QString titleStamp;

    QWidget* Panel2 = nullptr;
    QPushButton* BtSair = nullptr;
    QPushButton* BtTrocarUsuario = nullptr;
    QPushButton* BtUsuarios = nullptr;
    QPushButton* BtConfiguracoes = nullptr;
    // Below the toolbar.
    HeaderBanner* PnCabecalho = nullptr;
    QTableView* GdUsuarios = nullptr;
    QWidget* PnMessages = nullptr;
    QTableView* GdMessages = nullptr;
    ConversationSearch* PnPesquisa = nullptr;
    QTextEdit* EdMsg = nullptr;
    QLabel* emptyConversationText = nullptr;
    QueryTableModel* contactModel = nullptr;
    QueryTableModel* conversationModel = nullptr;
    QPushButton* BtEnviar = nullptr;
    BusyIndicator* Ai1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
};
