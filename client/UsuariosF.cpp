/*
 * Runs the user-account dialog: a search box and a read-only list over the data module's user
 * rows, plus a data panel that is visible only while a row is being added or changed. Incluir and
 * Alterar ask TTabs to start a row, loadFields copies that row into the controls, and setEditing
 * switches which controls work. Salvar checks the fields and hands the values to TTabs; Cancelar,
 * Esc while editing, and closing the dialog call cancelUser. The password box shows the stored
 * digest, and only a password the operator changed is digested before saving. Key presses in the
 * fields reach the dialog through its event filter.
 */
#include "client/UsuariosF.h"

#include "client/DialogControls.h"
#include "client/TabsF.h"
#include "common/PasswordDigest.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/PasswordMask.h"
#include "platform/widgets/QueryTableModel.h"
#include "platform/widgets/UpperCaseValidator.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Item codes and shown captions for both the combo boxes and the list columns: a NIVEL of 2 shows
// as "02", a TIPOUSUARIO of "S" as "SUPERVISOR".
const CodeCaptions Levels = {{1, "01"}, {2, "02"}, {3, "03"}};
const CodeCaptions UserTypes = {{"U", "USUÁRIO"}, {"S", "SUPERVISOR"}, {"A", "ADMINISTRADOR"}};

constexpr int userMaxLength = 20;
constexpr int passwordMaxLength = 100;

// A label above its field; the label names the field for assistive technology.
void placeField(QGridLayout* grid, int row, int column, const QString& title, QWidget* field) {
    // The label takes the field's parent, so it sits on the same panel that the grid lays out.
    auto* label = new QLabel(title, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, column);
    grid->addWidget(field, row + 1, column);
}

} // namespace

// Every control exists before layOutControls places it. HabilitaConsulta then hides the data
// panel, and FormCreate, run last inside runShowingErrors, loads the list.
TUsuarios::TUsuarios(TTabs& tabs, QWidget* parent) : QDialog(parent), Tabs(tabs) {
    setObjectName("Usuarios");
    setWindowTitle("Usuários");
    setModal(true);
    createSearchPanel();
    createDataPanel();
    createList();
    createButtons();
    layOutControls();
    setFixedSize(600, 440);
    HabilitaConsulta();
    runShowingErrors([this] { FormCreate(); });
}

void TUsuarios::createSearchPanel() {
    PnCon = createPanel(this, "PnCon");
    EdEncontrar = named(new QLineEdit(PnCon), "EdEncontrar");
    EdEncontrar->installEventFilter(this);

    auto* label = new QLabel("Encontrar", PnCon);
    label->setBuddy(EdEncontrar);
    auto* layout = new QHBoxLayout(PnCon);
    layout->addWidget(label);
    layout->addWidget(EdEncontrar, 1);
}

void TUsuarios::createDataPanel() {
    PnDados = createPanel(this, "PnDados");
    EdId = named(new QLineEdit(PnDados), "EdId");
    // The ID is shown but never typed. It is read-only, ClickFocus keeps Tab from stopping on it,
    // and the window colour makes it look inactive.
    EdId->setReadOnly(true);
    EdId->setFocusPolicy(Qt::ClickFocus);
    QPalette grey = EdId->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    EdId->setPalette(grey);

    EdUsuario = named(new QLineEdit(PnDados), "EdUsuario");
    EdUsuario->setMaxLength(userMaxLength);
    EdUsuario->setValidator(new UpperCaseValidator(EdUsuario));

    EdSenha = named(new QLineEdit(PnDados), "EdSenha");
    EdSenha->setMaxLength(passwordMaxLength);
    maskWithAsterisks(*EdSenha);

    CbNivel = createChoice(PnDados, "CbNivel", Levels);
    CbTipoUsuario = createChoice(PnDados, "CbTipoUsuario", UserTypes);

    auto* grid = new QGridLayout(PnDados);
    placeField(grid, 0, 0, "ID", EdId);
    placeField(grid, 0, 1, "Usuário", EdUsuario);
    placeField(grid, 0, 2, "Senha", EdSenha);
    placeField(grid, 2, 0, "Nível", CbNivel);
    placeField(grid, 2, 1, "Tipo de Usuário", CbTipoUsuario);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Through this filter, Enter in any data field goes to EdIdKeyPress, which moves the focus on.
    for (QWidget* field : dataFields())
        field->installEventFilter(this);
}

void TUsuarios::createList() {
    Gd1 = named(new QTableView(this), "Gd1");
    Gd1->setAccessibleName("Usuários");
    Gd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gd1->setSelectionMode(QAbstractItemView::SingleSelection);
    Gd1->verticalHeader()->hide();

    // The model reads the data module's user rows; the NIVEL and TIPOUSUARIO columns show the
    // captions instead of the stored codes.
    auto* model =
        new QueryTableModel(Tabs.userRows(),
                            {{.field = "ID", .title = "ID", .alignment = Qt::AlignCenter},
                             {.field = "USUARIO", .title = "Usuário"},
                             {.field = "NIVEL", .title = "Nível", .captions = Levels},
                             {.field = "TIPOUSUARIO", .title = "Tipo de Usuário", .captions = UserTypes}},
                            this);
    followCurrentRow(*Gd1, *model);
    Gd1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except Usuário, which takes the remaining width.
    Gd1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void TUsuarios::createButtons() {
    BtIncluir = createButton(this, "BtIncluir", "Incluir");
    BtAlterar = createButton(this, "BtAlterar", "Alterar");
    BtSalvar = createButton(this, "BtSalvar", "Salvar");
    BtCancelar = createButton(this, "BtCancelar", "Cancelar");
    BtExcluir = createButton(this, "BtExcluir", "Excluir");
    BtFechar = createButton(this, "BtFechar", "Fechar");
    connect(BtIncluir, &QPushButton::clicked, this, &TUsuarios::BtIncluirClick);
    connect(BtAlterar, &QPushButton::clicked, this, &TUsuarios::BtAlterarClick);
    connect(BtSalvar, &QPushButton::clicked, this, &TUsuarios::BtSalvarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TUsuarios::BtCancelarClick);
    // "Excluir" stays without action: accounts are never deleted.
    connect(BtFechar, &QPushButton::clicked, this, &TUsuarios::accept);
}

void TUsuarios::layOutControls() {
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BtIncluir, BtAlterar, BtSalvar, BtCancelar, BtExcluir, BtFechar})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnCon);
    layout->addWidget(PnDados);
    layout->addWidget(Gd1, 1);
    layout->addLayout(buttons);
}

void TUsuarios::FormCreate() {
    Tabs.usersForMaintenance(UsuarioAtual.ID);
}

// The two states exclude each other. While editing, only Salvar and Cancelar work and the search
// panel is disabled; while browsing, the data panel is hidden.
void TUsuarios::setEditing(bool editing) {
    PnCon->setEnabled(!editing);
    PnDados->setVisible(editing);
    // Moving to another row would leave the pending one behind unsaved.
    Gd1->setEnabled(!editing);
    for (QPushButton* button : {BtIncluir, BtAlterar, BtExcluir, BtFechar})
        button->setEnabled(!editing);
    BtSalvar->setEnabled(editing);
    BtCancelar->setEnabled(editing);
}

void TUsuarios::HabilitaConsulta() {
    setEditing(false);
    EdEncontrar->setFocus();
}

void TUsuarios::HabilitaEdicao() {
    setEditing(true);
    EdUsuario->setFocus();
}

// newUser runs before loadFields, which then copies the new row, whose empty SENHA becomes
// originalPassword.
void TUsuarios::BtIncluirClick() {
    Tabs.newUser();
    loadFields();
    HabilitaEdicao();
}

// When editUser returns false, nothing is loaded and the dialog stays in the browsing state.
void TUsuarios::BtAlterarClick() {
    if (!Tabs.editUser())
        return;
    loadFields();
    HabilitaEdicao();
}

void TUsuarios::loadFields() {
    const db::RowSource& users = Tabs.userRows();
    originalPassword = users.asString("SENHA");
    EdId->setText(users.asString("ID"));
    EdUsuario->setText(users.asString("USUARIO"));
    EdSenha->setText(originalPassword);
    // findData gives -1 for a code that no item carries, which leaves the box empty; fieldsValid
    // then refuses the save until a value is chosen.
    CbNivel->setCurrentIndex(CbNivel->findData(users.value("NIVEL")));
    CbTipoUsuario->setCurrentIndex(CbTipoUsuario->findData(users.value("TIPOUSUARIO")));
}

// Requirements are checked in the listed order, and only the first missing one is reported. With
// both user and password empty, only "Digite o Usuário primeiro!" appears and the focus goes to
// EdUsuario. The user name is trimmed before the check but the password is not, so a password of
// only spaces passes.
bool TUsuarios::fieldsValid() {
    struct Requirement {
        bool missing;
        const char* message;
        QWidget* field;
    };
    // An emptied password box is refused for existing users too: it would open the account to anyone.
    const Requirement requirements[] = {
        {EdUsuario->text().trimmed().isEmpty(), "Digite o Usuário primeiro!", EdUsuario},
        {EdSenha->text().isEmpty(), "Digite a Senha primeiro!", EdSenha},
        {CbNivel->currentIndex() < 0, "Defina o Nível primeiro!", CbNivel},
        {CbTipoUsuario->currentIndex() < 0, "Defina o Tipo de Usuário primeiro!", CbTipoUsuario},
    };
    for (const Requirement& requirement : requirements) {
        if (requirement.missing) {
            showMessage(requirement.message);
            requirement.field->setFocus();
            return false;
        }
    }
    return true;
}

QString TUsuarios::passwordToWrite() const {
    // The box shows the stored digest until the operator types another password; digesting
    // it again would lock the user out. A new row starts empty, so its password is digested.
    if (EdSenha->text() == originalPassword)
        return originalPassword;
    return passwordDigest(EdSenha->text());
}

// If saveUser throws, HabilitaConsulta is skipped and the form stays in the edit state with the
// typed values.
void TUsuarios::BtSalvarClick() {
    if (!fieldsValid())
        return;
    Tabs.saveUser(
        {EdUsuario->text(), passwordToWrite(), CbNivel->currentData(), CbTipoUsuario->currentData()});
    HabilitaConsulta();
}

void TUsuarios::done(int result) {
    Tabs.cancelUser();
    QDialog::done(result);
}

void TUsuarios::BtCancelarClick() {
    Tabs.cancelUser();
    HabilitaConsulta();
}

// Enter searches the accounts by the typed text and selects that text for the next search.
// Returning true keeps the key from reaching QDialog, whose Enter handling would press a button;
// other keys reach the box as usual.
bool TUsuarios::EdEncontrarKeyPress(QKeyEvent* event) {
    if (!isEnter(event))
        return false;
    Tabs.searchUsers(UsuarioAtual.ID, EdEncontrar->text());
    EdEncontrar->selectAll();
    return true;
}

// Enter in any data field, not only EdId, moves the focus to the next control instead of reaching
// QDialog's button handling.
bool TUsuarios::EdIdKeyPress(QKeyEvent* event) {
    if (!isEnter(event))
        return false;
    focusNextChild();
    return true;
}

QList<QWidget*> TUsuarios::dataFields() const {
    return {EdId, EdUsuario, EdSenha, CbNivel, CbTipoUsuario};
}

// Only key presses are routed. Each handler returns false for keys other than Enter, so those keys
// still reach the watched widget.
bool TUsuarios::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (watched == EdEncontrar)
            return EdEncontrarKeyPress(keyEvent);
        if (dataFields().contains(qobject_cast<QWidget*>(watched)))
            return EdIdKeyPress(keyEvent);
    }
    return QDialog::eventFilter(watched, event);
}

void TUsuarios::keyPressEvent(QKeyEvent* event) {
    // Esc is "Cancelar", and nothing while there is nothing to cancel: it never closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        if (BtCancelar->isEnabled())
            BtCancelar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
