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
const CodeCaptions Effects = {{"DE", "DESATIVADO"},
                              {"RE", "ROTATIVO P/ ESQUERDA"},
                              {"RC", "ROTATIVO P/ CIMA"},
                              {"ES", "ESMAECENDO"},
                              {"BA", "BANDEIRA AO VENTO"}};

QLabel* labelFor(QWidget* field, const QString& title) {
    auto* label = new QLabel(title, field->parentWidget());
    label->setBuddy(field);
    return label;
}

} // namespace

TConfig::TConfig(TTabs& tabs, QWidget* parent) : QDialog(parent), Tabs(tabs) {
    setObjectName("Config");
    setWindowTitle("Config");
    setModal(true);
    createDataPanel();
    createButtons();
    layOutControls();
    setFixedSize(clientArea);
    setEditing(false);
    runShowingErrors([this] { FormCreate(); });
}

void TConfig::createDataPanel() {
    PnDados = createPanel(this, "PnDados");

    EdNome = named(new QLineEdit(PnDados), "EdNome");
    EdNome->setMaxLength(nameLength);
    EdNome->setValidator(new UpperCaseValidator(EdNome));
    EdNome->installEventFilter(this);

    GbMessage = named(new QGroupBox(PnDados), "GbMensagem");
    GbMessage->setTitle("Mensagem do Cabeçalho");

    CbMsgCabTipo = createChoice(GbMessage, "CbMsgCabTipo", Effects);
    CbMsgCabTipo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CbMsgCabTipo->installEventFilter(this);
    connect(CbMsgCabTipo, &QComboBox::currentIndexChanged, this, &TConfig::CbMsgCabTipoChange);

    EdMsgCab = named(new QTextEdit(GbMessage), "EdMsgCab");
    EdMsgCab->setAcceptRichText(true);
    // On white, as the banner shows it, so the message's colours read as they will there.
    EdMsgCab->setStyleSheet("QTextEdit { background-color: white; color: black; }"
                            "QTextEdit:disabled { background-color: #E8E8E8; }");
    QFont messageFont("Segoe UI");
    messageFont.setPointSizeF(messagePointSize);
    EdMsgCab->document()->setDefaultFont(messageFont);

    Office97Button1 = createButton(GbMessage, "Office97Button1", "Formatar Fonte");
    Office97Button1->setStyleSheet("QPushButton { background-color: #FFFFCC; color: black; }");
    connect(Office97Button1, &QPushButton::clicked, this, &TConfig::Office97Button1Click);
    // The font dialog has no colour of its own: the colour of the selection is chosen here.
    BtFontColor = createButton(GbMessage, "BtCorFonte", "Cor da Fonte");
    BtFontColor->setStyleSheet("QPushButton { background-color: #FFFFCC; color: black; }");
    connect(BtFontColor, &QPushButton::clicked, this, &TConfig::BtFontColorClick);

    FontDialog1 = named(new QFontDialog(this), "FontDialog1");
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    // 15 pixels on the 96 dpi the windows are laid out for; the dialog works in points.
    QFont initialFont("Segoe UI");
    initialFont.setPointSizeF(11.25);
    FontDialog1->setCurrentFont(initialFont);

    auto* messageGrid = new QGridLayout(GbMessage);
    messageGrid->addWidget(labelFor(CbMsgCabTipo, "Efeito"), 0, 0);
    messageGrid->addWidget(CbMsgCabTipo, 1, 0);
    auto* formatButtons = new QHBoxLayout;
    formatButtons->addStretch();
    formatButtons->addWidget(Office97Button1);
    formatButtons->addWidget(BtFontColor);
    messageGrid->addLayout(formatButtons, 1, 1);
    messageGrid->addWidget(labelFor(EdMsgCab, "Texto"), 2, 0);
    messageGrid->addWidget(EdMsgCab, 3, 0, 1, 2);
    messageGrid->setColumnStretch(1, 1);
    messageGrid->setRowStretch(3, 1);

    auto* dataLayout = new QVBoxLayout(PnDados);
    dataLayout->addWidget(labelFor(EdNome, "Nome da Empresa"));
    dataLayout->addWidget(EdNome);
    dataLayout->addWidget(GbMessage, 1);
}

void TConfig::createButtons() {
    BtAlterar = createButton(this, "BtAlterar", "Alterar");
    BtSalvar = createButton(this, "BtSalvar", "Salvar");
    BtCancelar = createButton(this, "BtCancelar", "Cancelar");
    BtFechar = createButton(this, "BtFechar", "Fechar");
    connect(BtAlterar, &QPushButton::clicked, this, &TConfig::BtAlterarClick);
    connect(BtSalvar, &QPushButton::clicked, this, &TConfig::BtSalvarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TConfig::BtCancelarClick);
    connect(BtFechar, &QPushButton::clicked, this, &TConfig::accept);
}

void TConfig::layOutControls() {
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BtAlterar, BtSalvar, BtCancelar, BtFechar})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnDados, 1);
    layout->addLayout(buttons);
}

void TConfig::FormCreate() {
    Tabs.openParameters();
    showParameters();
}

// The controls show the current row of TbParGlobais; with no row they are empty.
void TConfig::showParameters() {
    const db::RowSource& parameters = Tabs.parameterRows();
    EdNome->setText(parameters.asString("NOME"));
    CbMsgCabTipo->setCurrentIndex(CbMsgCabTipo->findData(parameters.asString("MSGCAB_TIPO")));
    loadMessage(parameters.asString("MSGCAB_BLOB"));
}

void TConfig::loadMessage(const QString& stored) {
    const QByteArray bytes = win1252::bytesOf(stored);
    if (richtext::isRtf(bytes))
        richtext::readRtf(bytes, *EdMsgCab->document());
    else
        EdMsgCab->setPlainText(stored);
    // Saving stores a new RTF document only when the operator changed this one.
    EdMsgCab->document()->setModified(false);
}

void TConfig::setEditing(bool editing) {
    PnDados->setEnabled(editing);
    BtAlterar->setEnabled(!editing);
    BtFechar->setEnabled(!editing);
    BtSalvar->setEnabled(editing);
    BtCancelar->setEnabled(editing);
}

void TConfig::HabilitaConsulta() {
    setEditing(false);
    BtFechar->setFocus();
}

void TConfig::HabilitaEdicao() {
    setEditing(true);
    EdNome->setFocus();
}

void TConfig::BtAlterarClick() {
    runShowingErrors([this] {
        Tabs.editParameters();
        CbMsgCabTipoChange();
        HabilitaEdicao();
    });
}

// Only while the row is being changed: the message box is open to every effect but
// "DESATIVADO" and no effect at all. Disabling it keeps its content.
void TConfig::CbMsgCabTipoChange() {
    if (!Tabs.editingParameters())
        return;
    const QString effect = CbMsgCabTipo->currentData().toString();
    EdMsgCab->setEnabled(!effect.isEmpty() && effect != "DE");
}

void TConfig::applyFormat(const QTextCharFormat& format) {
    // With no selection the format applies to the insertion point, for what is typed next.
    EdMsgCab->mergeCurrentCharFormat(format);
    if (EdMsgCab->isEnabled())
        EdMsgCab->setFocus();
}

void TConfig::Office97Button1Click() {
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    QTextCharFormat format;
    format.setFont(FontDialog1->selectedFont());
    applyFormat(format);
}

void TConfig::BtFontColorClick() {
    const QColor color = QColorDialog::getColor(EdMsgCab->textColor(), this, "Cor da Fonte",
                                                QColorDialog::DontUseNativeDialog);
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(color);
    applyFormat(format);
}

QMap<QString, QVariant> TConfig::changedFields() const {
    QMap<QString, QVariant> fields{{"NOME", EdNome->text()}};
    // An effect key the choice does not know is kept as it was read.
    if (CbMsgCabTipo->currentIndex() >= 0)
        fields.insert("MSGCAB_TIPO", CbMsgCabTipo->currentData());
    if (EdMsgCab->document()->isModified())
        fields.insert("MSGCAB_BLOB", win1252::decode(richtext::writeRtf(*EdMsgCab->document())));
    return fields;
}

void TConfig::BtSalvarClick() {
    if (EdNome->text().isEmpty()) {
        showMessage("Digite o Nome da Empresa primeiro!");
        EdNome->setFocus();
        return;
    }
    // A failed write leaves the row in edit with the operator's values, to save again or cancel.
    runShowingErrors([this] {
        Tabs.saveParameters(changedFields());
        RelerParametros();
        showParameters();
        HabilitaConsulta();
    });
}

void TConfig::RelerParametros() {
    Tabs.reloadParameters();
}

void TConfig::BtCancelarClick() {
    runShowingErrors([this] {
        Tabs.cancelParameters();
        showParameters();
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
    if (Tabs.editingParameters())
        Tabs.cancelParameters();
    QDialog::done(result);
}
