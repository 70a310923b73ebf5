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

const CodeCaptions Niveis = {{1, "01"}, {2, "02"}, {3, "03"}};
const CodeCaptions TiposUsuario = {{"U", "USUÁRIO"}, {"S", "SUPERVISOR"}, {"A", "ADMINISTRADOR"}};

constexpr int TamanhoUsuario = 20;
constexpr int TamanhoSenha = 100;

// A label above its field; the label names the field for assistive technology.
void poeCampo(QGridLayout* grade, int linha, int coluna, const QString& titulo, QWidget* campo) {
    auto* rotulo = new QLabel(titulo, campo->parentWidget());
    rotulo->setBuddy(campo);
    grade->addWidget(rotulo, linha, coluna);
    grade->addWidget(campo, linha + 1, coluna);
}

} // namespace

TUsuarios::TUsuarios(TTabs& tabs, QWidget* parent) : QDialog(parent), Tabs(tabs) {
    setObjectName("Usuarios");
    setWindowTitle("Usuários");
    setModal(true);
    CriaPesquisa();
    CriaDados();
    CriaLista();
    CriaBotoes();
    MontaLayout();
    setFixedSize(600, 440);
    HabilitaConsulta();
    runShowingErrors([this] { FormCreate(); });
}

void TUsuarios::CriaPesquisa() {
    PnCon = createPanel(this, "PnCon");
    EdEncontrar = named(new QLineEdit(PnCon), "EdEncontrar");
    EdEncontrar->installEventFilter(this);

    auto* rotulo = new QLabel("Encontrar", PnCon);
    rotulo->setBuddy(EdEncontrar);
    auto* layout = new QHBoxLayout(PnCon);
    layout->addWidget(rotulo);
    layout->addWidget(EdEncontrar, 1);
}

void TUsuarios::CriaDados() {
    PnDados = createPanel(this, "PnDados");
    EdId = named(new QLineEdit(PnDados), "EdId");
    EdId->setReadOnly(true);
    EdId->setFocusPolicy(Qt::ClickFocus);
    QPalette cinza = EdId->palette();
    cinza.setColor(QPalette::Base, cinza.color(QPalette::Window));
    EdId->setPalette(cinza);

    EdUsuario = named(new QLineEdit(PnDados), "EdUsuario");
    EdUsuario->setMaxLength(TamanhoUsuario);
    EdUsuario->setValidator(new UpperCaseValidator(EdUsuario));

    EdSenha = named(new QLineEdit(PnDados), "EdSenha");
    EdSenha->setMaxLength(TamanhoSenha);
    maskWithAsterisks(*EdSenha);

    CbNivel = createChoice(PnDados, "CbNivel", Niveis);
    CbTipoUsuario = createChoice(PnDados, "CbTipoUsuario", TiposUsuario);

    auto* grade = new QGridLayout(PnDados);
    poeCampo(grade, 0, 0, "ID", EdId);
    poeCampo(grade, 0, 1, "Usuário", EdUsuario);
    poeCampo(grade, 0, 2, "Senha", EdSenha);
    poeCampo(grade, 2, 0, "Nível", CbNivel);
    poeCampo(grade, 2, 1, "Tipo de Usuário", CbTipoUsuario);
    grade->setColumnStretch(1, 1);
    grade->setColumnStretch(2, 1);

    for (QWidget* campo : CamposDeDados())
        campo->installEventFilter(this);
}

void TUsuarios::CriaLista() {
    Gd1 = named(new QTableView(this), "Gd1");
    Gd1->setAccessibleName("Usuários");
    Gd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gd1->setSelectionMode(QAbstractItemView::SingleSelection);
    Gd1->verticalHeader()->hide();

    auto* modelo =
        new QueryTableModel(Tabs.TbUsuarios,
                            {{.field = "ID", .title = "ID", .alignment = Qt::AlignCenter},
                             {.field = "USUARIO", .title = "Usuário"},
                             {.field = "NIVEL", .title = "Nível", .captions = Niveis},
                             {.field = "TIPOUSUARIO", .title = "Tipo de Usuário", .captions = TiposUsuario}},
                            this);
    followCurrentRow(*Gd1, *modelo);
    Gd1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Gd1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void TUsuarios::CriaBotoes() {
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

void TUsuarios::MontaLayout() {
    auto* botoes = new QHBoxLayout;
    for (QPushButton* botao : {BtIncluir, BtAlterar, BtSalvar, BtCancelar, BtExcluir, BtFechar})
        botoes->addWidget(botao);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnCon);
    layout->addWidget(PnDados);
    layout->addWidget(Gd1, 1);
    layout->addLayout(botoes);
}

void TUsuarios::FormCreate() {
    Tabs.usersForMaintenance(UsuarioAtual.ID);
}

void TUsuarios::AjustaEstado(bool editando) {
    PnCon->setEnabled(!editando);
    PnDados->setVisible(editando);
    // Moving to another row would leave the pending one behind unsaved.
    Gd1->setEnabled(!editando);
    for (QPushButton* botao : {BtIncluir, BtAlterar, BtExcluir, BtFechar})
        botao->setEnabled(!editando);
    BtSalvar->setEnabled(editando);
    BtCancelar->setEnabled(editando);
}

void TUsuarios::HabilitaConsulta() {
    AjustaEstado(false);
    EdEncontrar->setFocus();
}

void TUsuarios::HabilitaEdicao() {
    AjustaEstado(true);
    EdUsuario->setFocus();
}

int TUsuarios::ProximoId() {
    return Tabs.nextId("GN_TBUSUARIOS_ID");
}

void TUsuarios::BtIncluirClick() {
    const int id = ProximoId();
    Tabs.TbUsuarios.append();
    Tabs.TbUsuarios.setValue("ID", id);
    CarregaCampos();
    HabilitaEdicao();
}

bool TUsuarios::TemUsuarioAtual() const {
    return Tabs.TbUsuarios.active() && Tabs.TbUsuarios.asInteger("ID") != 0;
}

void TUsuarios::BtAlterarClick() {
    if (!TemUsuarioAtual())
        return;
    Tabs.TbUsuarios.edit();
    CarregaCampos();
    HabilitaEdicao();
}

void TUsuarios::CarregaCampos() {
    const db::Query& usuarios = Tabs.TbUsuarios;
    SenhaOriginal = usuarios.asString("SENHA");
    EdId->setText(usuarios.asString("ID"));
    EdUsuario->setText(usuarios.asString("USUARIO"));
    EdSenha->setText(SenhaOriginal);
    CbNivel->setCurrentIndex(CbNivel->findData(usuarios.value("NIVEL")));
    CbTipoUsuario->setCurrentIndex(CbTipoUsuario->findData(usuarios.value("TIPOUSUARIO")));
}

bool TUsuarios::CamposValidos() {
    struct Exigencia {
        bool falta;
        const char* mensagem;
        QWidget* campo;
    };
    // An emptied password box is refused for existing users too: it would open the account to anyone.
    const Exigencia exigencias[] = {
        {EdUsuario->text().trimmed().isEmpty(), "Digite o Usuário primeiro!", EdUsuario},
        {EdSenha->text().isEmpty(), "Digite a Senha primeiro!", EdSenha},
        {CbNivel->currentIndex() < 0, "Defina o Nível primeiro!", CbNivel},
        {CbTipoUsuario->currentIndex() < 0, "Defina o Tipo de Usuário primeiro!", CbTipoUsuario},
    };
    for (const Exigencia& exigencia : exigencias) {
        if (exigencia.falta) {
            showMessage(exigencia.mensagem);
            exigencia.campo->setFocus();
            return false;
        }
    }
    return true;
}

QString TUsuarios::SenhaParaGravar() const {
    // The box shows the stored digest until the operator types another password; digesting
    // it again would lock the user out. A new row starts empty, so its password is digested.
    if (EdSenha->text() == SenhaOriginal)
        return SenhaOriginal;
    return passwordDigest(EdSenha->text());
}

void TUsuarios::GravaCampos() {
    db::Query& usuarios = Tabs.TbUsuarios;
    usuarios.setValue("USUARIO", EdUsuario->text());
    usuarios.setValue("SENHA", SenhaParaGravar());
    usuarios.setValue("NIVEL", CbNivel->currentData());
    usuarios.setValue("TIPOUSUARIO", CbTipoUsuario->currentData());
}

void TUsuarios::BtSalvarClick() {
    if (!CamposValidos())
        return;
    GravaCampos();
    Tabs.TbUsuarios.post();
    HabilitaConsulta();
}

void TUsuarios::done(int result) {
    const db::Query::State state = Tabs.TbUsuarios.state();
    if (state == db::Query::State::Insert || state == db::Query::State::Edit)
        Tabs.TbUsuarios.cancel();
    QDialog::done(result);
}

void TUsuarios::BtCancelarClick() {
    Tabs.TbUsuarios.cancel();
    HabilitaConsulta();
}

bool TUsuarios::EdEncontrarKeyPress(QKeyEvent* event) {
    if (!isEnter(event))
        return false;
    Tabs.searchUsers(UsuarioAtual.ID, EdEncontrar->text());
    EdEncontrar->selectAll();
    return true;
}

bool TUsuarios::EdIdKeyPress(QKeyEvent* event) {
    if (!isEnter(event))
        return false;
    focusNextChild();
    return true;
}

QList<QWidget*> TUsuarios::CamposDeDados() const {
    return {EdId, EdUsuario, EdSenha, CbNivel, CbTipoUsuario};
}

bool TUsuarios::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        if (watched == EdEncontrar)
            return EdEncontrarKeyPress(tecla);
        if (CamposDeDados().contains(qobject_cast<QWidget*>(watched)))
            return EdIdKeyPress(tecla);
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
