#pragma once

#include <QDialog>
#include <QMap>
#include <QVariant>

class QComboBox;
class QFontDialog;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TTabs;

// The organisation-wide parameters: the company name and the header message that every
// client shows as a banner, with its effect. Works on the data module's parameters row,
// the first in ID order.
class TConfig : public QDialog {
    Q_OBJECT

public:
    explicit TConfig(TTabs& tabs, QWidget* parent = nullptr);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createDataPanel();
    void createButtons();
    void layOutControls();

    void FormCreate();
    void BtAlterarClick();
    void BtSalvarClick();
    void BtCancelarClick();
    void CbMsgCabTipoChange();
    void Office97Button1Click();
    void BtFontColorClick();
    bool EdNomeKeyPress(QKeyEvent* event);
    void HabilitaConsulta();
    void HabilitaEdicao();
    void RelerParametros();

    void setEditing(bool editing);
    void showParameters();
    void loadMessage(const QString& stored);
    QMap<QString, QVariant> changedFields() const;
    void applyFormat(const class QTextCharFormat& format);

    TTabs& Tabs;

    QFrame* PnDados = nullptr;
    QLineEdit* EdNome = nullptr;
    QGroupBox* GbMessage = nullptr;
    QComboBox* CbMsgCabTipo = nullptr;
    QTextEdit* EdMsgCab = nullptr;
    QPushButton* Office97Button1 = nullptr;
    QPushButton* BtFontColor = nullptr;
    QFontDialog* FontDialog1 = nullptr;
    QPushButton* BtAlterar = nullptr;
    QPushButton* BtSalvar = nullptr;
    QPushButton* BtCancelar = nullptr;
    QPushButton* BtFechar = nullptr;
};
