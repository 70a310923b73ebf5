/*
 * This file builds the login dialog from three stacked panels (logo and clock, the two fields, the
 * two buttons) and checks the entered user and password against the data module. Construction
 * clears UsuarioAtual and hides the main window; it opens user maintenance when no user exists
 * yet. A login stores the user, records the session with the dialog's position, and shows the main
 * window again. Every closing goes through done(), where FormClose ends the program while no user
 * is logged in. Enter is handled by an event filter on the two boxes and by keyPressEvent for the
 * buttons.
 */
#include "client/LoginF.h"

#include "client/ClientSettings.h"
#include "client/DialogControls.h"
#include "client/TabsF.h"
#include "client/UsuariosF.h"
#include "common/PasswordDigest.h"
#include "platform/widgets/Clock.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/PasswordMask.h"
#include "platform/widgets/UpperCaseValidator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The dialog has a fixed size. The top and button panels have fixed heights, and the fields panel
// takes the rest: 249 - 93 - 41 = 115 pixels.
constexpr QSize clientArea(465, 249);
constexpr int topHeight = 93;
constexpr int logoWidth = 258;
constexpr int buttonsHeight = 41;
constexpr int exitButtonWidth = 233;

const QColor gold(0xe3, 0xc0, 0x5a);
const QColor bronze(0x7a, 0x5a, 0x2c);
const QColor darkBronze(0x2b, 0x21, 0x18);

// The rounded body and the tail polygon below its left edge are separate subpaths. simplified()
// merges them into one outline, so the pen draws no seam where they overlap.
QPainterPath speechBubble(const QRectF& body) {
    QPainterPath bubble;
    bubble.addRoundedRect(body, 14, 14);
    QPolygonF tail;
    tail << QPointF(body.left() + 16, body.bottom() - 4) << QPointF(body.left() + 10, body.bottom() + 16)
         << QPointF(body.left() + 36, body.bottom() - 4);
    bubble.addPolygon(tail);
    return bubble.simplified();
}

// The product logo: a gold speech bubble with the initial, and the product name beside it.
QPixmap drawLogo() {
    // The logo is drawn on a transparent pixmap, which the 258-pixel-wide logo label shows
    // centred.
    QPixmap logo(240, 80);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF bubbleBody(4, 4, 70, 54);
    QLinearGradient shine(bubbleBody.topLeft(), bubbleBody.bottomLeft());
    shine.setColorAt(0, gold.lighter(120));
    shine.setColorAt(1, bronze);
    painter.setPen(QPen(gold, 1.5));
    painter.setBrush(shine);
    painter.drawPath(speechBubble(bubbleBody));

    painter.setPen(darkBronze);
    painter.setFont(pixelFont("Georgia", 40, true));
    // The initial is centred in the bubble's body rectangle only, so the tail does not shift it.
    painter.drawText(bubbleBody, Qt::AlignCenter, "Q");

    painter.setPen(gold);
    painter.setFont(pixelFont("Segoe UI", 32, true));
    painter.drawText(QRectF(84, 6, 156, 40), Qt::AlignLeft | Qt::AlignVCenter, "Quolla");
    painter.setFont(pixelFont("Segoe UI", 18, false));
    painter.drawText(QRectF(86, 44, 154, 26), Qt::AlignLeft | Qt::AlignVCenter, "Messenger");
    return logo;
}

} // namespace

TLogin::TLogin(TTabs& tabs, QWidget* mainWindow, QWidget* parent)
    : QDialog(parent), tabs(tabs), mainWindow(mainWindow) {
    createControls();
    runShowingErrors([this] { FormCreate(); });
}

void TLogin::createControls() {
    setWindowTitle("Quolla Messenger v1.0 - Login");
    setFont(pixelFont("Segoe UI", 12, false));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createTopPanel());
    layout->addWidget(createFieldsPanel(), 1);
    layout->addWidget(createButtonsPanel());
    setFixedSize(clientArea);

    // The tab order is user, password, Entrar, Sair. moveOnWhenFilled moves along this order
    // through focusNextChild.
    setTabOrder(EdUsuario, EdSenha);
    setTabOrder(EdSenha, BtEntrar);
    setTabOrder(BtEntrar, BtSair);
    EdUsuario->setFocus();
}

QWidget* TLogin::createTopPanel() {
    PnTop = named(new QFrame(this), "PnTop");
    PnTop->setFixedHeight(topHeight);
    ImLogo = named(new QLabel(PnTop), "ImLogo");
    ImLogo->setFixedWidth(logoWidth);
    ImLogo->setAlignment(Qt::AlignCenter);
    ImLogo->setPixmap(drawLogo());
    RxClock1 = named(new Clock(PnTop), "RxClock1");
    RxClock1->setFont(pixelFont("Segoe Script", 20, true));
    auto* layout = new QHBoxLayout(PnTop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImLogo);
    layout->addWidget(RxClock1, 1);
    return PnTop;
}

QWidget* TLogin::createFieldsPanel() {
    PnDd = named(new QFrame(this), "PnDd");
    LbUser = named(new QLabel("Usuário", PnDd), "LbUsuario");
    EdUsuario = named(new QLineEdit(PnDd), "EdUsuario");
    EdUsuario->setValidator(new UpperCaseValidator(EdUsuario));
    LbPassword = named(new QLabel("Senha", PnDd), "LbSenha");
    EdSenha = named(new QLineEdit(PnDd), "EdSenha");
    LbUser->setBuddy(EdUsuario);
    LbPassword->setBuddy(EdSenha);
    auto* layout = new QVBoxLayout(PnDd);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(2);
    // Both label-and-box pairs get the same font and masking. This dialog becomes the event filter
    // of both boxes, so eventFilter sees their key presses.
    for (auto [label, box] : {std::pair{LbUser, EdUsuario}, std::pair{LbPassword, EdSenha}}) {
        label->setFont(pixelFont("Segoe UI", 17, true));
        maskWithAsterisks(*box);
        box->installEventFilter(this);
        layout->addWidget(label);
        layout->addWidget(box);
    }
    return PnDd;
}

QWidget* TLogin::createButtonsPanel() {
    PnBts = named(new QFrame(this), "PnBts");
    PnBts->setFixedHeight(buttonsHeight);
    BtEntrar = named(new QPushButton("Entrar", PnBts), "BtEntrar");
    BtSair = named(new QPushButton("Sair", PnBts), "BtSair");
    // Only Sair has a fixed width. Entrar, also Expanding, takes the rest of the row: 465 - 233 =
    // 232 pixels.
    BtSair->setFixedWidth(exitButtonWidth);
    auto* layout = new QHBoxLayout(PnBts);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QPushButton* button : {BtEntrar, BtSair}) {
        button->setFont(pixelFont("Segoe UI", 20, true));
        // Turning off autoDefault keeps a focused button from becoming the dialog's default.
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    connect(BtEntrar, &QPushButton::clicked, this, &TLogin::BtEntrarClick);
    connect(BtSair, &QPushButton::clicked, this, &TLogin::BtSairClick);
    return PnBts;
}

// The user is reset first, so closing the dialog before a login finds USUARIO empty and ends the
// program.
void TLogin::FormCreate() {
    UsuarioAtual.USUARIO.clear();
    UsuarioAtual.ID = 0;
    UsuarioAtual.NIVEL = 0;
    UsuarioAtual.TIPOUSUARIO.clear();
    if (mainWindow)
        mainWindow->hide();
    // With no user in the database, the maintenance dialog runs before the login dialog is shown,
    // so a first user can be created.
    if (tabs.userCount() == 0)
        openUserMaintenance();
}

void TLogin::openUserMaintenance() {
    // This runs modally and returns once the maintenance dialog is closed.
    TUsuarios userDialog(tabs);
    userDialog.exec();
}

void TLogin::BtEntrarClick() {
    if (EdUsuario->text().isEmpty()) {
        refuse(EdUsuario, "Digite o usuário primeiro!");
        return;
    }
    // An empty password is still checked: it is the valid one when its digest is stored.
    if (EdSenha->text().isEmpty())
        refuse(EdSenha, "Digite a senha primeiro!");

    // The stored SENHA is compared with the digest of the entered text, not with the text itself.
    const std::optional<TUsuarioAtual> user = tabs.findUser(EdUsuario->text());
    if (!user) {
        refuse(EdUsuario, "Usuário não encontrado!");
        return;
    }
    if (passwordDigest(EdSenha->text()) != user->SENHA) {
        refuse(EdSenha, "Senha inválida!");
        return;
    }

    UsuarioAtual = *user;
    // This records the user name, the stored password digest, the station's host and port, and the
    // dialog's position.
    clientsettings::writeSession(UsuarioAtual.USUARIO, UsuarioAtual.SENHA, stationSettings.Host,
                                 stationSettings.Port, x(), y());
    // accept() passes through done(), where FormClose now finds USUARIO set and does not end the
    // program. Only after that is the main window shown.
    accept();
    if (mainWindow)
        mainWindow->show();
}

void TLogin::BtSairClick() {
    // reject() closes the dialog through done() before termination is requested.
    reject();
    requestTermination();
}

void TLogin::done(int result) {
    // FormClose runs before the base class finishes closing the dialog, on every path that closes
    // it.
    FormClose();
    QDialog::done(result);
}

void TLogin::FormClose() {
    if (UsuarioAtual.USUARIO.isEmpty())
        requestTermination();
}

void TLogin::keyPressEvent(QKeyEvent* event) {
    // Esc does nothing here: only "Sair" and the close button end the program.
    if (event->key() == Qt::Key_Escape)
        return;
    // Neither button is the default one, so Enter presses only the button that has the focus.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && isEnter(event)) {
        button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only key presses in the two boxes are handled here. The result of moveOnWhenFilled decides
// whether the key is consumed.
bool TLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == EdUsuario || watched == EdSenha))
        return moveOnWhenFilled(static_cast<QLineEdit*>(watched), static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// EdUsuarioKeyPress and EdSenhaKeyPress: Enter in a filled box goes on to the next control.
bool TLogin::moveOnWhenFilled(QLineEdit* box, QKeyEvent* event) {
    // Any other key, or Enter in an empty box, goes on to the box unchanged.
    if (!isEnter(event) || box->text().isEmpty())
        return false;
    focusNextChild();
    return true;
}

// After the message, the refused box gets the focus with its text selected, so typing replaces it.
void TLogin::refuse(QLineEdit* box, const QString& message) {
    showMessage(message);
    box->setFocus();
    box->selectAll();
}
