#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableView;
class TTabs;

// The user accounts: a list to browse and search by name, and a data panel to add an
// account or change one, through the data module's user operations.
class TUsuarios : public QDialog {
    Q_OBJECT

public:
    explicit TUsuarios(TTabs& tabs, QWidget* parent = nullptr);

    // Closing the dialog in the edit state discards the pending row: nothing is written.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createSearchPanel();
    void createDataPanel();
    void createList();
    void createButtons();
    void layOutControls();

    void FormCreate();
    void BtIncluirClick();
    void BtAlterarClick();
    void BtSalvarClick();
    void BtCancelarClick();
    bool EdEncontrarKeyPress(QKeyEvent* event);
    bool EdIdKeyPress(QKeyEvent* event);
    void HabilitaConsulta();
    void HabilitaEdicao();

    void setEditing(bool editing);
    void loadFields();
    bool fieldsValid();
    QString passwordToWrite() const;
    QList<QWidget*> dataFields() const;

    TTabs& Tabs;
    // The SENHA the row held when editing began, shown in the password box until replaced.
    QString originalPassword;

    QFrame* PnCon = nullptr;
    QLineEdit* EdEncontrar = nullptr;
    QFrame* PnDados = nullptr;
    QLineEdit* EdId = nullptr;
    QLineEdit* EdUsuario = nullptr;
    QLineEdit* EdSenha = nullptr;
    QComboBox* CbNivel = nullptr;
    QComboBox* CbTipoUsuario = nullptr;
    QTableView* Gd1 = nullptr;
    QPushButton* BtIncluir = nullptr;
    QPushButton* BtAlterar = nullptr;
    QPushButton* BtSalvar = nullptr;
    QPushButton* BtCancelar = nullptr;
    QPushButton* BtExcluir = nullptr;
    QPushButton* BtFechar = nullptr;
};
