#pragma once

#include <QDialog>

class Clock;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TTabs;

// The login dialog: identifies the user of the client, fills UsuarioAtual and records the
// user for the next automatic login. Closing it without a login ends the program.
class TLogin : public QDialog {
    Q_OBJECT

public:
    // mainWindow is hidden while the dialog runs and shown again after a login; may be null.
    TLogin(TTabs& tabs, QWidget* mainWindow, QWidget* parent = nullptr);

    // Every closing passes here: Sair, the close button, Esc and the one after a login.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    QWidget* createTopPanel();
    QWidget* createFieldsPanel();
    QWidget* createButtonsPanel();
    void FormCreate();
    void FormClose();
    void BtEntrarClick();
    void BtSairClick();
    bool moveOnWhenFilled(QLineEdit* box, QKeyEvent* event);
    void refuse(QLineEdit* box, const QString& message);
    void openUserMaintenance();

    TTabs& tabs;
    QWidget* mainWindow;

    QFrame* PnTop = nullptr;
    QLabel* ImLogo = nullptr;
    Clock* RxClock1 = nullptr;
    QFrame* PnDd = nullptr;
    QLabel* LbUser = nullptr;
    QLineEdit* EdUsuario = nullptr;
    QLabel* LbPassword = nullptr;
    QLineEdit* EdSenha = nullptr;
    QFrame* PnBts = nullptr;
    QPushButton* BtEntrar = nullptr;
    QPushButton* BtSair = nullptr;
};
