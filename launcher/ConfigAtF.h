#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

class LauncherDatabase;

// The database location dialog: server, port, database folder and shared folder, tested with
// a trial connection on the launcher's DbQuolla and saved to the settings file.
class TConfigAt : public QDialog {
    Q_OBJECT

public:
    // programFolder: the launcher's folder, ending with a separator.
    TConfigAt(LauncherDatabase& DbQuolla, const QString& programFolder, QWidget* parent = nullptr);

    QLineEdit* edtHost;
    QLineEdit* edtPort;
    QLineEdit* edtBanco;
    QLineEdit* edtShare;
    QGroupBox* GbFx14;
    QPushButton* BtAlterar;
    QPushButton* BtSalvar;
    QPushButton* BtCancelar;
    QPushButton* BtFechar;

public slots:
    void BtAlterarClick();
    void BtSalvarClick();
    void BtCancelarClick();
    void BtFecharClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void edtHostKeyPress();
    void createControls();
    QLineEdit* folderField(const QString& title);
    void fillFields(const QString& hostKey);
    void setEditing(bool editing);
    QString settingsFile() const;

    LauncherDatabase& DbQuolla;
    QString programFolder;
};
