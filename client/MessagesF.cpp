/*
 * The main window of a messaging client. The constructor builds the toolbar, banner, contact grid,
 * conversation grid, entry box, menus and tray icon, in that order, since each later step uses
 * widgets made by an earlier one. It connects the signals and only then runs FormCreate, which
 * reads the settings, opens the connection, logs in with the stored user or through the login
 * dialog, and starts the Inbox listening. The contact row set is shared with the Inbox, and a move
 * of its current row rereads the selected conversation. A close is refused unless an exit action
 * has set ModoSaida first; any other close sends the window to the tray.
 */
#include "client/MessagesF.h"

#include "client/ClientSettings.h"
#include "client/ConfigF.h"
#include "client/ConversationSearch.h"
#include "client/HeaderBanner.h"
#include "client/Inbox.h"
#include "client/LoginF.h"
#include "client/LostConnection.h"
#include "client/MessageGrids.h"
#include "client/UsuariosF.h"
#include "common/IniFile.h"
#include "platform/base/Win1252.h"
#include "platform/os/FileDate.h"
#include "platform/widgets/BusyIndicator.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/QueryTableModel.h"
#include "platform/widgets/RowsInSight.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Client area of the design, menu bar not included: the constructor adds the menu bar's hint to
// the height, so a 22-pixel bar gives a window of 877 by 579.
constexpr QSize designClientArea(877, 557);
constexpr int toolbarHeight = 37;
constexpr int toolbarButtonHeight = 35;
constexpr int toolbarGap = 36;
constexpr int contactGridWidth = 160;
constexpr int entryPanelHeight = 73;
constexpr int sendButtonWidth = 98;
// The size of TBMESSAGES.CONTENT.
constexpr int maxMessageLength = 1000;

// Every toolbar button has the same height and look; only its caption and width differ.
QPushButton* toolbarButton(const QString& caption, int width, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(width, toolbarButtonHeight);
    button->setStyleSheet("QPushButton { background-color: #808040; color: "
                          "white; font-size: 13px; }");
    return button;
}

// "dd/mm/yyyy hh:nn" on one line with the cell's margins; never narrower than the design's 120.
int dateColumnWidth(const QTableView& grid) {
    // The margin is the focus frame margin plus one, taken on each side of the text. With a text
    // 110 pixels wide and a margin of 2, 110 + 4 + 4 = 118 is raised to 120; a 130-pixel text
    // gives 138.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int text = grid.fontMetrics().horizontalAdvance("00/00/0000 00:00");
    return std::max(120, text + 2 * margin + 4);
}

// An empty label of fixed width that separates groups of toolbar buttons.
QWidget* gap(QWidget* parent) {
    auto* spacer = new QLabel(parent);
    spacer->setFixedWidth(toolbarGap);
    return spacer;
}

} // namespace

TMessages::TMessages(TTabs& tabs, QWidget* parent)
    : QMainWindow(parent), incoming(new Inbox(
                               tabs, [this] { return hiddenFromUser(); }, this)),
      TbUsuarios(incoming->TbUsuarios), Tabs(tabs) {
    setObjectName("Messages");
    setWindowIcon(programIcon());
    setFont(pixelFont("Segoe UI", 13));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar(central);
    buildBanner(central);
    buildBody(central);
    setCentralWidget(central);
    buildMenus();
    buildTray();
    setUpGrids();
    resize(designClientArea.width(), designClientArea.height() + menuBar()->sizeHint().height());
    // The hookup is parented to the window, so it is deleted along with it.
    new BusyIndicatorHookup(Tabs, *this, this);
    // Cleared again in the destructor, because Tabs is held by reference and the window may go
    // away before it does.
    Tabs.setRecoveryQuestion(askToReconnect);
    connect(&TbUsuarios, &RowSet::afterScroll, this, &TMessages::TbUsuariosAfterScroll);
    connect(incoming, &Inbox::notify, this, &TMessages::MostraNotificacao);
    connect(incoming, &Inbox::failed, this, &TMessages::reportFailure);
    connect(&NotificationCenter1, &DesktopNotifications::activated, this,
            &TMessages::NotificationCenter1ReceiveLocalNotification);
    // Runs last, so every signal it can cause already has its receiver connected.
    runShowingErrors([this] { FormCreate(); });
}

TMessages::~TMessages() {
    Tabs.setRecoveryQuestion({});
    runShowingErrors([this] { FormDestroy(); });
}

// Exit, a gap, user switch and user list, a gap, then settings; the final stretch keeps the
// buttons at the left edge.
void TMessages::buildToolbar(QWidget* central) {
    Panel2 = new QWidget(central);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(toolbarHeight);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    BtSair = toolbarButton("Sair", 135, "BtSair", Panel2);
    BtTrocarUsuario = toolbarButton("Trocar Usuário", 135, "BtTrocarUsuario", Panel2);
    BtUsuarios = toolbarButton("Usuários", 135, "BtUsuarios", Panel2);
    BtConfiguracoes = toolbarButton("Configurações", 183, "BtConfiguracoes", Panel2);
    row->addWidget(BtSair);
    row->addWidget(gap(Panel2));
    row->addWidget(BtTrocarUsuario);
    row->addWidget(BtUsuarios);
    row->addWidget(gap(Panel2));
    row->addWidget(BtConfiguracoes);
    row->addStretch();
    central->layout()->addWidget(Panel2);

    connect(BtSair, &QPushButton::clicked, this, &TMessages::Sair1Click);
    connect(BtTrocarUsuario, &QPushButton::clicked, this, &TMessages::rocarUsurio1Click);
    connect(BtUsuarios, &QPushButton::clicked, this, &TMessages::Usurios1Click);
    connect(BtConfiguracoes, &QPushButton::clicked, this, &TMessages::Configuraes1Click);
}

void TMessages::buildBanner(QWidget* central) {
    PnCabecalho = new HeaderBanner(central);
    PnCabecalho->setObjectName("PnCabecalho");
    central->layout()->addWidget(PnCabecalho);
}

// The contact grid has a fixed width and the message pane takes the rest. The busy indicator is a
// child of the central widget but is kept out of every layout, so showBusyIndicator can place it
// anywhere; it starts hidden.
void TMessages::buildBody(QWidget* central) {
    auto* body = new QWidget(central);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(2);

    GdUsuarios = new QTableView(body);
    GdUsuarios->setObjectName("GdUsuarios");
    GdUsuarios->setAccessibleName("Contatos");
    GdUsuarios->setFixedWidth(contactGridWidth);
    columns->addWidget(GdUsuarios);

    PnMessages = new QWidget(body);
    PnMessages->setObjectName("PnMessages");
    auto* pane = new QVBoxLayout(PnMessages);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(2);
    GdMessages = new QTableView(PnMessages);
    GdMessages->setObjectName("GdMessages");
    GdMessages->setAccessibleName("Conversa");
    GdMessages->horizontalHeader()->hide();
    // Stretch 1 lets the grid take all spare height. setUpGrids later inserts the search panel at
    // layout index 1, between this grid and the entry panel.
    pane->addWidget(GdMessages, 1);

    auto* entryPanel = new QWidget(PnMessages);
    entryPanel->setFixedHeight(entryPanelHeight);
    auto* entryRow = new QHBoxLayout(entryPanel);
    entryRow->setContentsMargins(0, 0, 0, 0);
    EdMsg = new QTextEdit(entryPanel);
    EdMsg->setObjectName("EdMsg");
    EdMsg->setAccessibleName("Mensagem");
    EdMsg->setAcceptRichText(false);
    EdMsg->setStyleSheet("QTextEdit { background-color: #FFD9B3; color: black; }");
    // The filter sends Enter keys through eventFilter to EdMsgKeyDown before the entry handles
    // them.
    EdMsg->installEventFilter(this);
    connect(EdMsg, &QTextEdit::textChanged, this, &TMessages::limitMessageLength);
    BtEnviar = new QPushButton("Enviar", entryPanel);
    BtEnviar->setObjectName("BtEnviar");
    BtEnviar->setFixedWidth(sendButtonWidth);
    BtEnviar->setStyleSheet("QPushButton { background-color: #A2D0FF; color: black; }");
    connect(BtEnviar, &QPushButton::clicked, this, &TMessages::BtEnviarClick);
    entryRow->addWidget(EdMsg, 1);
    entryRow->addWidget(BtEnviar);
    pane->addWidget(entryPanel);
    columns->addWidget(PnMessages, 1);
    central->layout()->addWidget(body);

    Ai1 = new BusyIndicator(central);
    Ai1->setObjectName("Ai1");
    Ai1->hide();
}

void TMessages::buildMenus() {
    QMenu* systemMenu = menuBar()->addMenu("Sistema");
    QAction* search = systemMenu->addAction("Pesquisar");
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(search, &QAction::triggered, this, &TMessages::Pesquisar1Click);
    systemMenu->addSeparator();
    connect(systemMenu->addAction("Configurações..."), &QAction::triggered, this,
            &TMessages::Configuraes1Click);
    systemMenu->addSeparator();
    systemMenu->addAction("Meus Dados...");
    systemMenu->addSeparator();
    connect(systemMenu->addAction("Usuários..."), &QAction::triggered, this, &TMessages::Usurios1Click);
    systemMenu->addSeparator();
    connect(systemMenu->addAction("Trocar Usuário..."), &QAction::triggered, this,
            &TMessages::rocarUsurio1Click);
    connect(systemMenu->addAction("Sair"), &QAction::triggered, this, &TMessages::Sair1Click);
    QMenu* helpMenu = menuBar()->addMenu("Ajuda");
    helpMenu->addAction("Sobre...");
}

// The tooltip is set at once and again on every countsChanged signal. The icon itself stays hidden
// until the window goes to the tray.
void TMessages::buildTray() {
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    auto* menu = new QMenu(this);
    connect(menu->addAction("Sair do Sistema"), &QAction::triggered, this, &TMessages::SairdoSistema1Click);
    TrayIcon1->setContextMenu(menu);
    showUnreadTotal();
    connect(incoming, &Inbox::countsChanged, this, &TMessages::showUnreadTotal);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1DblClick();
    });
}

QIcon TMessages::programIcon() {
    return QIcon(":/QuollaMessenger.svg");
}

// The title carries the program file's modification time in the form ddMMyy_hhmmss.
QString TMessages::versionTitle(const QString& programPath) {
    const QDateTime stamp = fileModified(programPath);
    return "Ostrel Messenger v. " + stamp.toString("ddMMyy_hhmmss");
}

// The settings must be read first, because they supply the host and port of the connection. If the
// stored user is missing or rejected, the login dialog runs instead. If that dialog ends without a
// login, the method returns with no events built and nothing listening.
void TMessages::FormCreate() {
    titleStamp = versionTitle(QCoreApplication::applicationFilePath());
    setWindowTitle(titleStamp);
    hideBusyIndicator();
    readSettings();
    Tabs.configureConnection(stationSettings.Host, stationSettings.Port);
    Tabs.openConnection();
    if (!UsuarioAtual.USUARIO.isEmpty())
        loginFromSettings();
    // Checked only after loginFromSettings, which clears the user when the stored login fails.
    if (UsuarioAtual.USUARIO.isEmpty() && !runLogin())
        return;
    setUserTitle();
    incoming->MontaEventos();
    MontaCabecalho();
    incoming->listen(true);
    AjustaBotoes();
}

// The settings file is restricted to its owner before it is read. A missing window position falls
// back to the current x and y, so the window does not move.
void TMessages::readSettings() {
    clientsettings::restrictToOwner();
    const IniFile settings(clientsettings::filePath());
    UsuarioAtual.USUARIO = settings.readString("Login", "User", "");
    UsuarioAtual.SENHA = settings.readString("Login", "Psd", "");
    stationSettings.Host = settings.readString("Server", "Host", clientsettings::defaultHost());
    stationSettings.Port = settings.readInteger("Server", "Port", clientsettings::defaultPort);
    stationSettings.AuxPort = settings.readInteger("Server", "AuxPort", clientsettings::defaultAuxPort);
    stationSettings.Left = settings.readInteger("Layout", "Left", x());
    stationSettings.Top = settings.readInteger("Layout", "Top", y());
    move(stationSettings.Left, stationSettings.Top);
}

// On any mismatch the user is cleared, which sends FormCreate to the login dialog. On a match the
// stored record replaces the partial one read from the file.
void TMessages::loginFromSettings() {
    const std::optional<TUsuarioAtual> stored = Tabs.findUser(UsuarioAtual.USUARIO);
    if (!stored) {
        showMessage("Usuário definido no INI não encontrado!");
        UsuarioAtual.USUARIO.clear();
    } else if (stored->SENHA != UsuarioAtual.SENHA) {
        showMessage("Senha definida no INI inválida!");
        UsuarioAtual.USUARIO.clear();
    } else {
        UsuarioAtual = *stored;
    }
}

bool TMessages::runLogin() {
    {
        // The inner block destroys the dialog before terminationRequested is checked.
        TLogin login(Tabs, this);
        login.exec();
    }
    // Closing the login dialog without a login ends the program.
    return !terminationRequested();
}

void TMessages::setUserTitle() {
    setWindowTitle(titleStamp + " - " + UsuarioAtual.USUARIO);
}

// Only a user whose type is "A" sees the settings and user buttons; for every other user they are
// hidden, including after a switch of user.
void TMessages::AjustaBotoes() {
    const bool administrator = UsuarioAtual.TIPOUSUARIO == "A";
    BtConfiguracoes->setVisible(administrator);
    BtUsuarios->setVisible(administrator);
}

void TMessages::focusMessageEntry() {
    EdMsg->setFocus();
}

void TMessages::rocarUsurio1Click() {
    const auto answer =
        QMessageBox::question(this, applicationTitle(), "Deseja realmente entrar com um usuário diferente?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The current identity is cleared before the login dialog, so only a completed login fills it
    // again.
    UsuarioAtual.ID = 0;
    UsuarioAtual.USUARIO.clear();
    UsuarioAtual.NIVEL = 0;
    UsuarioAtual.TIPOUSUARIO.clear();
    // A cancelled login returns early, leaving the title, events and listener unchanged.
    if (!runLogin())
        return;
    setUserTitle();
    // Listening stops while the events are rebuilt for the new user, and then starts again.
    incoming->listen(false);
    incoming->MontaEventos();
    incoming->listen(true);
    if (!UsuarioAtual.USUARIO.isEmpty())
        AbreTabelas();
    TbUsuarios.loadFrom(Tabs.userRows());
    AjustaBotoes();
    focusMessageEntry();
}

// The dialog is closed before the banner and tables are reread, so both reflect any change it
// saved.
void TMessages::Configuraes1Click() {
    {
        TConfig dialog(Tabs, this);
        dialog.exec();
    }
    MontaCabecalho();
    AbreTabelas();
    focusMessageEntry();
}

void TMessages::Usurios1Click() {
    {
        TUsuarios dialog(Tabs, this);
        dialog.exec();
    }
    AbreTabelas();
    // The dialog listed its own rows through the contact query; show the contacts again.
    if (incoming->contactQueryHoldsContacts())
        incoming->showContacts();
    focusMessageEntry();
}

void TMessages::Pesquisar1Click() {
    PnPesquisa->open();
}

// A non-empty ModoSaida is what lets closeEvent accept the close; the two exit actions differ only
// in the value they set.
void TMessages::Sair1Click() {
    ModoSaida = "Mn";
    close();
}

void TMessages::SairdoSistema1Click() {
    ModoSaida = "Pp";
    close();
}

// With an empty ModoSaida, as for the title bar's close button, the window goes to the tray or is
// minimised instead. Otherwise the session is written, and only then is the close accepted and
// termination requested.
void TMessages::closeEvent(QCloseEvent* event) {
    // Refused until the settings are written: a write that fails keeps the window
    // open.
    event->ignore();
    if (ModoSaida.isEmpty()) {
        ApplicationEvents1Minimize();
        return;
    }
    clientsettings::writeSession(UsuarioAtual.USUARIO, UsuarioAtual.SENHA, stationSettings.Host,
                                 stationSettings.Port, x(), y());
    event->accept();
    requestTermination();
}

void TMessages::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // isVisible keeps this from running again when ApplicationEvents1Minimize itself hides the
    // window and sets it minimised.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        ApplicationEvents1Minimize();
}

void TMessages::ApplicationEvents1Minimize() {
    // Clearing ModoSaida means a later close that comes from no exit action goes to the tray
    // again.
    ModoSaida.clear();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the window could not be brought back: it stays on the task
        // bar.
        showMinimized();
        return;
    }
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    TrayIcon1->show();
}

void TMessages::TrayIcon1DblClick() {
    TrayIcon1->hide();
    // The minimised state goes before the window is mapped again: mapped while still minimised,
    // window managers keep it iconic and the window never comes back.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    focusMessageEntry();
}

// The tray entry tells how many messages wait to be read, without opening the window.
void TMessages::showUnreadTotal() {
    const qlonglong unread = incoming->unreadTotal();
    const QString waiting = unread == 0   ? QString("nenhuma mensagem não lida")
                            : unread == 1 ? QString("1 mensagem não lida")
                                          : QString("%1 mensagens não lidas").arg(unread);
    TrayIcon1->setToolTip("Ostrel Messenger - " + waiting);
}

void TMessages::FormDestroy() {
    // An event delivered while the connection closes would ask the closing connection again.
    incoming->listen(false);
    Tabs.closeAll();
}

QPoint TMessages::messagesPanelPosition() const {
    return PnMessages->mapTo(centralWidget(), QPoint(0, 0));
}

QSize TMessages::messagesGridSize() const {
    return GdMessages->size();
}

QSize TMessages::busyIndicatorSize() const {
    return Ai1->size();
}

void TMessages::showBusyIndicator(QPoint topLeft) {
    Ai1->move(topLeft);
    Ai1->raise();
    Ai1->show();
    Ai1->startAnimation();
}

void TMessages::hideBusyIndicator() {
    Ai1->hide();
    Ai1->stopAnimation();
}

// The contact grid shows the user name, stretched, and the unread count in a fixed 32-pixel
// column. The conversation columns run USUARIO FROM, DATA, CONTENT, so CONTENT is at index 2,
// which must match ConversationCellPainter::textColumn.
void TMessages::setUpGrids() {
    contactModel = new QueryTableModel(
        TbUsuarios, {{"USUARIO", "Usuário", Qt::AlignCenter}, {"QTD", "NL", Qt::AlignCenter}}, this);
    followCurrentRow(*GdUsuarios, *contactModel);
    connect(GdUsuarios, &QTableView::clicked, this, &TMessages::focusMessageEntry);
    GdUsuarios->setItemDelegate(new ContactCellPainter(*contactModel, this));
    GdUsuarios->setSelectionBehavior(QAbstractItemView::SelectRows);
    GdUsuarios->setSelectionMode(QAbstractItemView::SingleSelection);
    GdUsuarios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GdUsuarios->verticalHeader()->hide();
    GdUsuarios->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    GdUsuarios->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    GdUsuarios->horizontalHeader()->resizeSection(1, 32);

    conversationModel = new QueryTableModel(Tabs.conversationRows(),
                                            {{"USERFROM", {}, Qt::AlignLeft | Qt::AlignVCenter},
                                             {"DATA", {}, Qt::AlignCenter},
                                             {"CONTENT", {}, Qt::AlignLeft | Qt::AlignVCenter}},
                                            this);
    followCurrentRow(*GdMessages, *conversationModel);
    auto* conversationPainter = new ConversationCellPainter(*conversationModel, this);
    GdMessages->setItemDelegate(conversationPainter);
    GdMessages->setFont(pixelFont("Segoe UI", 15));
    GdMessages->setWordWrap(true);
    GdMessages->setSelectionBehavior(QAbstractItemView::SelectRows);
    GdMessages->setSelectionMode(QAbstractItemView::SingleSelection);
    GdMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GdMessages->verticalHeader()->hide();
    GdMessages->horizontalHeader()->resizeSection(0, 100);
    GdMessages->horizontalHeader()->resizeSection(1, dateColumnWidth(*GdMessages));
    GdMessages->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // At least two lines of text per row; longer messages grow their row when they come into sight.
    // A row starts at the height that fitting gives a short message (the grid line below it
    // included), so a new row of one or two lines is not laid out and painted a second time.
    GdMessages->verticalHeader()->setDefaultSectionSize(
        ConversationCellPainter::minimumRowHeight(GdMessages->fontMetrics()) +
        (GdMessages->showGrid() ? 1 : 0));
    fitRowsInSight(*GdMessages);
    // The strip behind a grid's scroll bar fills itself: a moved scroll bar then repaints that
    // strip alone instead of every panel of the window beneath it.
    for (QTableView* grid : {GdUsuarios, GdMessages})
        grid->verticalScrollBar()->parentWidget()->setAutoFillBackground(true);

    // The label is a child of the viewport, so it covers the rows area. showConversation shows it
    // only when the conversation has no records and resizes it to the viewport each time.
    emptyConversationText =
        new QLabel("Nenhuma troca de mensagens com este usuário até o momento.", GdMessages->viewport());
    emptyConversationText->setObjectName("LbConversaVazia");
    emptyConversationText->setAlignment(Qt::AlignCenter);
    emptyConversationText->setWordWrap(true);
    connect(&Tabs.conversationRows(), &db::RowSource::dataChanged, this, &TMessages::showConversation);
    showConversation();

    // Index 1 places the search panel below the conversation grid and above the entry panel.
    PnPesquisa =
        new ConversationSearch(Tabs.conversationRows(), *GdMessages, *conversationPainter, PnMessages);
    static_cast<QVBoxLayout*>(PnMessages->layout())->insertWidget(1, PnPesquisa);
    connect(PnPesquisa, &ConversationSearch::dismissed, this, &TMessages::focusMessageEntry);
}

void TMessages::showConversation() {
    emptyConversationText->setVisible(Tabs.conversationRows().recordCount() == 0);
    emptyConversationText->resize(GdMessages->viewport()->size());
}

// Errors raised by the steps are turned into a message that names the routine: a failure in
// AbreTabelas shows "Erro na procedure TMessages.AbreTabelas:" followed by the error text.
void TMessages::runReportingFailure(const char* routine, const std::function<void()>& steps) {
    runReportingErrors(steps, [this, routine](const QString& failure) { reportFailure(routine, failure); });
}

void TMessages::reportFailure(const QString& routine, const QString& failure) {
    showMessage(QString("Erro na procedure TMessages.%1:\n%2").arg(routine, failure));
}

// The contact query is reloaded only when no user edit is pending. The conversation is always
// reread, for the logged-in user and the contact on the current row, and the contacts are loaded
// from the user rows only when the row set is not active.
void TMessages::AbreTabelas() {
    runReportingFailure("AbreTabelas", [this] {
        // A row being edited in the user dialog stays until it is saved or cancelled.
        if (!Tabs.userEditPending())
            Tabs.contactsWithUnread(UsuarioAtual.ID);
        Tabs.conversation(UsuarioAtual.ID, TbUsuarios.asInteger("ID"));
        if (!TbUsuarios.active())
            TbUsuarios.loadFrom(Tabs.userRows());
    });
}

// Every move of the contact row set's current row rereads the selected conversation.
void TMessages::TbUsuariosAfterScroll() {
    runReportingFailure("TbUsuariosAfterScroll", [this] {
        incoming->readSelectedConversation(Inbox::ContactCounts::ReadAgainIfChanged);
    });
}

bool TMessages::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EdMsg && event->type() == QEvent::KeyPress)
        return EdMsgKeyDown(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

// Enter alone sends; with Shift, Ctrl or Alt it is left to the entry.
bool TMessages::EdMsgKeyDown(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is masked out, so the keypad's Enter key counts as a plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier)
        return false;
    BtEnviarClick();
    return true;
}

// Replacing the text moves the cursor, so the old position, capped at the limit, is set back. A
// paste that leaves 1005 characters with the cursor at 1005 is cut to 1000, with the cursor at
// 1000. setPlainText fires textChanged again, but the text then fits and the method returns at
// once.
void TMessages::limitMessageLength() {
    const QString text = EdMsg->toPlainText();
    if (text.size() <= maxMessageLength)
        return;
    QTextCursor cursor = EdMsg->textCursor();
    const int position = std::min(cursor.position(), maxMessageLength);
    EdMsg->setPlainText(text.left(maxMessageLength));
    cursor = EdMsg->textCursor();
    cursor.setPosition(position);
    EdMsg->setTextCursor(cursor);
}

// With no contact on the current row (ID 0) or an empty entry, nothing happens. Text that is only
// whitespace is not empty and is sent.
void TMessages::BtEnviarClick() {
    const int contactId = TbUsuarios.asInteger("ID");
    if (contactId == 0)
        return;
    const QString text = EdMsg->toPlainText();
    if (text.isEmpty())
        return;
    // The check runs before anything is sent, and the message names the first character that
    // cannot be stored.
    if (const auto refused = win1252::firstUnrepresentable(text)) {
        showMessage(
            QString("A mensagem contém o caractere \"%1\", que não pode ser gravado no banco de dados. "
                    "Remova-o e envie de novo.")
                .arg(*refused));
        return;
    }
    runReportingFailure("BtEnviarClick", [&] {
        // On a failure the entry keeps the text: the message can be sent again.
        Tabs.sendMessage(UsuarioAtual.ID, contactId, text);
        // Clearing happens only after sendMessage returns, so a failure leaves the text in place.
        EdMsg->clear();
        EdMsg->setFocus();
    });
}

// In the tray, or minimised where the desktop has no tray.
bool TMessages::hiddenFromUser() const {
    return !isVisible() || isMinimized();
}

void TMessages::MostraNotificacao(const QString& text) {
    // One notification per sender: a new message replaces the one already on screen.
    NotificationCenter1.show(text, "Ostrel Messenger", text);
}

void TMessages::NotificationCenter1ReceiveLocalNotification() {
    TrayIcon1DblClick();
}

// Each time the window is shown, including when it comes back from the tray, the tables are reread
// for a logged-in user.
void TMessages::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!UsuarioAtual.USUARIO.isEmpty())
        AbreTabelas();
    focusMessageEntry();
}

// The banner's effect and message come from the connection each time this is called.
void TMessages::MontaCabecalho() {
    const TTabs::Banner banner = Tabs.readBanner();
    PnCabecalho->showMessage(banner.effect, banner.message);
}
