#include "client/ConfigF.h"

#include "client/DialogControls.h"
#include "client/TabsF.h"
#include "platform/base/Win1252.h"
#include "platform/richtext/RichText.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/UpperCaseValidator.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr QSize clientArea(560, 420);
// The size of TBPARGLOBAIS.NOME.
constexpr int nameLength = 100;
// RTF keeps sizes in points; 12 pixels on the 96 dpi the windows are laid out for.
constexpr qreal messagePointSize = 9;

// The banner effects stored in MSGCAB_TIPO.
const CodeCaptions Efeitos = {{"DE", "DESATIVADO"},
                              {"RE", "ROTATIVO P/ ESQUERDA"},
                              {"RC", "ROTATIVO P/ CIMA"},
                              {"ES", "ESMAECENDO"},
                              {"BA", "BANDEIRA AO VENTO"}};

QLabel* rotuloDe(QWidget* campo, const QString& titulo) {
    auto* rotulo = new QLabel(titulo, campo->parentWidget());
    rotulo->setBuddy(campo);
    return rotulo;
}

} // namespace

TConfig::TConfig(TTabs& tabs, QWidget* parent) : QDialog(parent), Tabs(tabs) {
    setObjectName("Config");
    setWindowTitle("Config");
    setModal(true);
    CriaDados();
    CriaBotoes();
    MontaLayout();
    setFixedSize(clientArea);
    AjustaEstado(false);
    runShowingErrors([this] { FormCreate(); });
}

void TConfig::CriaDados() {
    PnDados = createPanel(this, "PnDados");

    EdNome = named(new QLineEdit(PnDados), "EdNome");
    EdNome->setMaxLength(nameLength);
    EdNome->setValidator(new UpperCaseValidator(EdNome));
    EdNome->installEventFilter(this);

    GbMensagem = named(new QGroupBox(PnDados), "GbMensagem");
    GbMensagem->setTitle("Mensagem do Cabeçalho");

    CbMsgCabTipo = createChoice(GbMensagem, "CbMsgCabTipo", Efeitos);
    CbMsgCabTipo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CbMsgCabTipo->installEventFilter(this);
    connect(CbMsgCabTipo, &QComboBox::currentIndexChanged, this, &TConfig::CbMsgCabTipoChange);

    EdMsgCab = named(new QTextEdit(GbMensagem), "EdMsgCab");
    EdMsgCab->setAcceptRichText(true);
    // On white, as the banner shows it, so the message's colours read as they will there.
    EdMsgCab->setStyleSheet("QTextEdit { background-color: white; color: black; }"
                            "QTextEdit:disabled { background-color: #E8E8E8; }");
    QFont fonteMensagem("Segoe UI");
    fonteMensagem.setPointSizeF(messagePointSize);
    EdMsgCab->document()->setDefaultFont(fonteMensagem);

    Office97Button1 = createButton(GbMensagem, "Office97Button1", "Formatar Fonte");
    Office97Button1->setStyleSheet("QPushButton { background-color: #FFFFCC; color: black; }");
    connect(Office97Button1, &QPushButton::clicked, this, &TConfig::Office97Button1Click);
    // The font dialog has no colour of its own: the colour of the selection is chosen here.
    BtCorFonte = createButton(GbMensagem, "BtCorFonte", "Cor da Fonte");
    BtCorFonte->setStyleSheet("QPushButton { background-color: #FFFFCC; color: black; }");
    connect(BtCorFonte, &QPushButton::clicked, this, &TConfig::BtCorFonteClick);

    FontDialog1 = named(new QFontDialog(this), "FontDialog1");
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    // 15 pixels on the 96 dpi the windows are laid out for; the dialog works in points.
    QFont fonteInicial("Segoe UI");
    fonteInicial.setPointSizeF(11.25);
    FontDialog1->setCurrentFont(fonteInicial);

    auto* mensagem = new QGridLayout(GbMensagem);
    mensagem->addWidget(rotuloDe(CbMsgCabTipo, "Efeito"), 0, 0);
    mensagem->addWidget(CbMsgCabTipo, 1, 0);
    auto* formato = new QHBoxLayout;
    formato->addStretch();
    formato->addWidget(Office97Button1);
    formato->addWidget(BtCorFonte);
    mensagem->addLayout(formato, 1, 1);
    mensagem->addWidget(rotuloDe(EdMsgCab, "Texto"), 2, 0);
    mensagem->addWidget(EdMsgCab, 3, 0, 1, 2);
    mensagem->setColumnStretch(1, 1);
    mensagem->setRowStretch(3, 1);

    auto* dados = new QVBoxLayout(PnDados);
    dados->addWidget(rotuloDe(EdNome, "Nome da Empresa"));
    dados->addWidget(EdNome);
    dados->addWidget(GbMensagem, 1);
}

void TConfig::CriaBotoes() {
    BtAlterar = createButton(this, "BtAlterar", "Alterar");
    BtSalvar = createButton(this, "BtSalvar", "Salvar");
    BtCancelar = createButton(this, "BtCancelar", "Cancelar");
    BtFechar = createButton(this, "BtFechar", "Fechar");
    connect(BtAlterar, &QPushButton::clicked, this, &TConfig::BtAlterarClick);
    connect(BtSalvar, &QPushButton::clicked, this, &TConfig::BtSalvarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TConfig::BtCancelarClick);
    connect(BtFechar, &QPushButton::clicked, this, &TConfig::accept);
}

void TConfig::MontaLayout() {
    auto* botoes = new QHBoxLayout;
    for (QPushButton* botao : {BtAlterar, BtSalvar, BtCancelar, BtFechar})
        botoes->addWidget(botao);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnDados, 1);
    layout->addLayout(botoes);
}

void TConfig::FormCreate() {
    Tabs.AbreParametros();
    MostraParametros();
}

// The controls show the current row of TbParGlobais; with no row they are empty.
void TConfig::MostraParametros() {
    const db::Query& parametros = Tabs.TbParGlobais;
    EdNome->setText(parametros.asString("NOME"));
    CbMsgCabTipo->setCurrentIndex(CbMsgCabTipo->findData(parametros.asString("MSGCAB_TIPO")));
    CarregaMensagem(parametros.asString("MSGCAB_BLOB"));
}

void TConfig::CarregaMensagem(const QString& armazenada) {
    const QByteArray bytes = win1252::bytesOf(armazenada);
    if (richtext::isRtf(bytes))
        richtext::readRtf(bytes, *EdMsgCab->document());
    else
        EdMsgCab->setPlainText(armazenada);
    // Saving stores a new RTF document only when the operator changed this one.
    EdMsgCab->document()->setModified(false);
}

void TConfig::AjustaEstado(bool editando) {
    PnDados->setEnabled(editando);
    BtAlterar->setEnabled(!editando);
    BtFechar->setEnabled(!editando);
    BtSalvar->setEnabled(editando);
    BtCancelar->setEnabled(editando);
}

void TConfig::HabilitaConsulta() {
    AjustaEstado(false);
    BtFechar->setFocus();
}

void TConfig::HabilitaEdicao() {
    AjustaEstado(true);
    EdNome->setFocus();
}

void TConfig::BtAlterarClick() {
    runShowingErrors([this] {
        Tabs.AlteraParametros();
        CbMsgCabTipoChange();
        HabilitaEdicao();
    });
}

// Only while the row is being changed: the message box is open to every effect but
// "DESATIVADO" and no effect at all. Disabling it keeps its content.
void TConfig::CbMsgCabTipoChange() {
    if (!Tabs.EditandoParametros())
        return;
    const QString efeito = CbMsgCabTipo->currentData().toString();
    EdMsgCab->setEnabled(!efeito.isEmpty() && efeito != "DE");
}

void TConfig::AplicaFormato(const QTextCharFormat& formato) {
    // With no selection the format applies to the insertion point, for what is typed next.
    EdMsgCab->mergeCurrentCharFormat(formato);
    if (EdMsgCab->isEnabled())
        EdMsgCab->setFocus();
}

void TConfig::Office97Button1Click() {
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    QTextCharFormat formato;
    formato.setFont(FontDialog1->selectedFont());
    AplicaFormato(formato);
}

void TConfig::BtCorFonteClick() {
    const QColor cor = QColorDialog::getColor(EdMsgCab->textColor(), this, "Cor da Fonte",
                                              QColorDialog::DontUseNativeDialog);
    if (!cor.isValid())
        return;
    QTextCharFormat formato;
    formato.setForeground(cor);
    AplicaFormato(formato);
}

void TConfig::GravaCampos() {
    db::Query& parametros = Tabs.TbParGlobais;
    parametros.setValue("NOME", EdNome->text());
    // An effect key the choice does not know is kept as it was read.
    if (CbMsgCabTipo->currentIndex() >= 0)
        parametros.setValue("MSGCAB_TIPO", CbMsgCabTipo->currentData());
    if (EdMsgCab->document()->isModified())
        parametros.setValue("MSGCAB_BLOB", win1252::decode(richtext::writeRtf(*EdMsgCab->document())));
}

void TConfig::BtSalvarClick() {
    if (EdNome->text().isEmpty()) {
        showMessage("Digite o Nome da Empresa primeiro!");
        EdNome->setFocus();
        return;
    }
    // A failed write leaves the row in edit with the operator's values, to save again or cancel.
    runShowingErrors([this] {
        GravaCampos();
        Tabs.GravaParametros();
        RelerParametros();
        MostraParametros();
        HabilitaConsulta();
    });
}

void TConfig::RelerParametros() {
    Tabs.RelerParametros();
}

void TConfig::BtCancelarClick() {
    runShowingErrors([this] {
        Tabs.CancelaParametros();
        MostraParametros();
        HabilitaConsulta();
    });
}

bool TConfig::EdNomeKeyPress(QKeyEvent* event) {
    if (!isEnter(event))
        return false;
    focusNextChild();
    return true;
}

bool TConfig::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == EdNome || watched == CbMsgCabTipo))
        return EdNomeKeyPress(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TConfig::keyPressEvent(QKeyEvent* event) {
    // Esc is "Cancelar" and never closes the dialog, as in the user dialog.
    if (event->key() == Qt::Key_Escape) {
        if (BtCancelar->isEnabled())
            BtCancelar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TConfig::done(int result) {
    // Closed through the title bar while changing: nothing is written.
    if (Tabs.EditandoParametros())
        Tabs.CancelaParametros();
    QDialog::done(result);
}
