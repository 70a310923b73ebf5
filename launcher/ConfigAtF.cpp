#include "launcher/ConfigAtF.h"

#include "common/IniFile.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/LauncherPaths.h"
#include "platform/os/Paths.h"
#include "platform/widgets/GuardedApplication.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

namespace {

constexpr QSize dialogSize(657, 195);
const QString settingsFileName = QStringLiteral("QuollaMessenger.ini");
const QString serverSection = QStringLiteral("Server");

// Server texts are kept in upper case. A native path ("/srv/quolla") keeps its case, since this
// file system tells names apart by case.
QString emCaixaAlta(const QString& texto) {
    return texto.startsWith(u'/') ? texto : texto.toUpper();
}

// Typed letters become upper case as they are typed.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = emCaixaAlta(input);
        return Acceptable;
    }
};

// With a trailing "\" removed, the text names a folder that this machine sees.
bool existeAPasta(QString texto) {
    if (texto.endsWith(u'\\'))
        texto.chop(1);
    return !texto.isEmpty() && QFileInfo(toLocalPath(texto)).isDir();
}

// Everything up to and including the last "\" or ":" (or "/" in a native path).
QString parteDaPasta(const QString& texto) {
    const qsizetype barra = texto.startsWith(u'/') ? texto.lastIndexOf(u'/') : -1;
    const qsizetype fim = std::max({texto.lastIndexOf(u'\\'), texto.lastIndexOf(u':'), barra});
    return texto.left(fim + 1);
}

QLabel* rotulo(const QString& texto, QWidget* campo) {
    auto* result = new QLabel(texto);
    result->setBuddy(campo);
    return result;
}

} // namespace

TConfigAt::TConfigAt(db::Connection& DbQuolla, const QString& pastaDoPrograma, QWidget* parent)
    : QDialog(parent), DbQuolla(DbQuolla), pastaDoPrograma(pastaDoPrograma) {
    setObjectName(QStringLiteral("ConfigAt"));
    setWindowTitle(QStringLiteral("Quolla Manager - Configuração do Banco de Dados"));
    setFixedSize(dialogSize);
    criarControles();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    runShowingErrors([this] { FormCreate(); });
}

QLineEdit* TConfigAt::campoDePasta(const QString& titulo) {
    auto* campo = new QLineEdit;
    campo->setValidator(new UpperCase(campo));
    QAction* escolher =
        campo->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    escolher->setText(QStringLiteral("Escolher pasta"));
    connect(escolher, &QAction::triggered, this, [this, campo, titulo] {
        const QString pasta = QFileDialog::getExistingDirectory(this, titulo, campo->text());
        if (!pasta.isEmpty())
            campo->setText(emCaixaAlta(QDir::toNativeSeparators(pasta)));
    });
    return campo;
}

void TConfigAt::criarControles() {
    edtHost = new QLineEdit;
    edtHost->setValidator(new UpperCase(edtHost));
    edtPort = new QLineEdit;
    edtPort->setValidator(new UpperCase(edtPort));
    edtBanco = campoDePasta(QStringLiteral("Pasta do Banco de Dados"));
    edtShare = campoDePasta(QStringLiteral("Pasta do Sistema"));
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtBanco->setObjectName(QStringLiteral("edtBanco"));
    edtShare->setObjectName(QStringLiteral("edtShare"));

    GbFx14 = new QGroupBox;
    GbFx14->setObjectName(QStringLiteral("GbFx14"));
    auto* campos = new QGridLayout(GbFx14);
    campos->setVerticalSpacing(1);
    campos->setContentsMargins(6, 2, 6, 2);
    campos->addWidget(rotulo(QStringLiteral("Nome ou IP do SERVIDOR (Ex: Servidor)"), edtHost), 0, 0);
    campos->addWidget(rotulo(QStringLiteral("Porta (Ex: 3051)"), edtPort), 0, 1);
    campos->addWidget(edtHost, 1, 0);
    campos->addWidget(edtPort, 1, 1);
    campos->addWidget(new QLabel(QStringLiteral("Exemplos: localhost, 192.168.1.100, 127.0.0.1")), 1, 2);
    campos->addWidget(
        rotulo(QStringLiteral(
                   "Caminho da Pasta do Banco de Dados no SERVIDOR (Ex.: C:\\Quolla\\Manager\\Dados)"),
               edtBanco),
        2, 0, 1, 3);
    campos->addWidget(edtBanco, 3, 0, 1, 3);
    campos->addWidget(
        rotulo(QStringLiteral("SERVIDOR: Compartilhamento ou Caminho Local da Pasta \"Manager\" "
                              "(Ex: C:\\Quolla\\Manager\\Sistema)\n"
                              "ESTAÇÃO: Compartilhamento da Pasta \"Sistema\" no SERVIDOR (Ex: SISTEMA)"),
               edtShare),
        4, 0, 1, 3);
    campos->addWidget(edtShare, 5, 0, 1, 3);
    campos->setColumnStretch(0, 2);
    campos->setColumnStretch(2, 1);

    BtAlterar = new QPushButton(QStringLiteral("Alterar (F2)"));
    BtSalvar = new QPushButton(QStringLiteral("Salvar (F10)"));
    BtCancelar = new QPushButton(QStringLiteral("Cancelar (Esc)"));
    BtFechar = new QPushButton(QStringLiteral("Fechar (Esc)"));
    auto* botoes = new QHBoxLayout;
    for (QPushButton* botao : {BtAlterar, BtSalvar, BtCancelar, BtFechar}) {
        botao->setAutoDefault(false);
        botoes->addWidget(botao);
    }
    connect(BtAlterar, &QPushButton::clicked, this, &TConfigAt::BtAlterarClick);
    connect(BtSalvar, &QPushButton::clicked, this, &TConfigAt::BtSalvarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TConfigAt::BtCancelarClick);
    connect(BtFechar, &QPushButton::clicked, this, &TConfigAt::BtFecharClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(GbFx14, 1);
    layout->addLayout(botoes);

    setTabOrder(edtHost, edtPort);
    setTabOrder(edtPort, edtBanco);
    setTabOrder(edtBanco, edtShare);
    setTabOrder(edtShare, BtAlterar);
    modoDeEdicao(false);
}

QString TConfigAt::arquivoDeConfiguracao() const {
    return QDir(pastaDoPrograma).filePath(settingsFileName);
}

void TConfigAt::FormCreate() {
    if (!QFileInfo::exists(IniFile(arquivoDeConfiguracao()).fileName())) {
        BtAlterarClick();
        return;
    }
    preencherCampos(QStringLiteral("Host"));
}

void TConfigAt::preencherCampos(const QString& chaveDoHost) {
    const IniFile configuracao(arquivoDeConfiguracao());
    edtHost->setText(configuracao.readString(serverSection, chaveDoHost, QString()));
    edtPort->setText(configuracao.readString(serverSection, QStringLiteral("Port"), QString()));
    edtBanco->setText(configuracao.readString(serverSection, QStringLiteral("Path"), QString()));
    edtShare->setText(configuracao.readString(serverSection, QStringLiteral("Share"), QString()));
}

void TConfigAt::modoDeEdicao(bool editando) {
    GbFx14->setEnabled(editando);
    BtAlterar->setEnabled(!editando);
    BtSalvar->setEnabled(editando);
    BtCancelar->setEnabled(editando);
    BtFechar->setEnabled(!editando);
}

void TConfigAt::BtAlterarClick() {
    if (edtHost->text().contains(u'/')) {
        const auto separado = launcherpaths::splitHostAndPort(edtHost->text(), edtPort->text());
        edtPort->setText(separado.port);
        edtHost->setText(separado.host);
    }
    if (!edtBanco->text().isEmpty() && !existeAPasta(edtBanco->text()))
        edtBanco->setText(emCaixaAlta(parteDaPasta(edtBanco->text())));
    if (edtShare->text().isEmpty() &&
        QFileInfo::exists(QDir(pastaDoPrograma).filePath("QuollaMessenger.fdb")))
        edtShare->setText(edtBanco->text());
    if (edtHost->text().isEmpty())
        edtHost->setText(QStringLiteral("LOCALHOST"));
    if (edtPort->text().isEmpty())
        edtPort->setText(QStringLiteral("3050"));
    if (edtBanco->text().isEmpty())
        edtBanco->setText(pastaDoPrograma.chopped(std::min<qsizetype>(9, pastaDoPrograma.size())) +
                          QDir::separator() + QStringLiteral("Dados"));
    if (edtShare->text().isEmpty())
        edtShare->setText(pastaDoPrograma);
    modoDeEdicao(true);
    edtHost->setFocus();
}

void TConfigAt::BtSalvarClick() {
    if (edtHost->text().isEmpty()) {
        showMessage(QStringLiteral("Informe o nome ou IP do servidor primeiro!"));
        edtHost->setFocus();
        return;
    }
    if (edtHost->text().contains(u'\\'))
        edtHost->setText(edtHost->text().remove(u'\\'));
    if (!existeAPasta(edtBanco->text())) {
        showMessage(QStringLiteral("Informe o Caminho da Pasta do Banco de Dados no Servidor!"));
        edtBanco->setFocus();
        return;
    }
    launcherdb::setDatabaseName(
        DbQuolla, launcherpaths::databaseName(edtHost->text(), edtPort->text(), edtBanco->text()));
    const QString erro = launcherdb::openAndClose(DbQuolla);
    if (!erro.isEmpty()) {
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("Erro"),
            QStringLiteral("Não foi possível efetuar a conexão com o banco de dados com as informações "
                           "fornecidas! Verifique as mesmas e tente novamente.\nErro: ") +
                erro,
            QMessageBox::Ok, this);
        box.exec();
        edtHost->setFocus();
        return;
    }
    IniFile configuracao(arquivoDeConfiguracao());
    configuracao.writeString(serverSection, QStringLiteral("Host"), edtHost->text());
    configuracao.writeString(serverSection, QStringLiteral("Port"), edtPort->text());
    configuracao.writeString(serverSection, QStringLiteral("Path"), edtBanco->text());
    configuracao.writeString(serverSection, QStringLiteral("Share"), edtShare->text());
    modoDeEdicao(false);
    BtFechar->setFocus();
}

void TConfigAt::BtCancelarClick() {
    preencherCampos(QStringLiteral("Name"));
    modoDeEdicao(false);
    BtFechar->setFocus();
}

void TConfigAt::BtFecharClick() {
    close();
}

void TConfigAt::edtHostKeyPress() {
    focusNextChild();
}

void TConfigAt::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget* foco = focusWidget();
    if (enter && (foco == edtHost || foco == edtPort || foco == edtBanco || foco == edtShare)) {
        edtHostKeyPress();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        (BtCancelar->isEnabled() ? BtCancelar : BtFechar)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
