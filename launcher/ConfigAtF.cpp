/*
 * A dialog for viewing and editing the "Server" section of the launcher's settings file: host,
 * port, database folder and shared folder. The constructor builds the fields read-only, then
 * FormCreate either loads them from the file or, when the file is missing, goes straight into
 * editing through BtAlterarClick, which fills defaults. Saving first tries a connection through
 * LauncherDatabase::openAndClose and writes the four keys only on success. Cancelling reloads the
 * file. setEditing keeps Alterar/Fechar and Salvar/Cancelar as exclusive pairs, and the field
 * group is enabled only while editing.
 */
#include "launcher/ConfigAtF.h"

#include "common/IniFile.h"
#include "common/ProgramFiles.h"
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
const QString serverSection = QStringLiteral("Server");

// The host and the port turn typed letters to upper case as they are typed. The folder fields
// keep the case as typed: the server's database alias and this file system tell cases apart.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Never rejects input; it only rewrites it, so pasted text is upper-cased as well.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// With a trailing "\" removed, the text names a folder that this machine sees.
bool folderExists(QString text) {
    // Only one trailing backslash is cut: "C:\Dados\" is checked as "C:\Dados".
    if (text.endsWith(u'\\'))
        text.chop(1);
    // Empty text is never a folder; the text goes through toLocalPath before the check.
    return !text.isEmpty() && QFileInfo(toLocalPath(text)).isDir();
}

// Everything up to and including the last "\" or ":" (or "/" in a native path).
QString folderPart(const QString& text) {
    // A "/" counts only when the text starts with it. "C:\Quolla\Dados\QuollaMessenger.fdb" gives
    // "C:\Quolla\Dados\"; a text with no separator gives end -1 and so an empty result.
    const qsizetype slash = text.startsWith(u'/') ? text.lastIndexOf(u'/') : -1;
    const qsizetype end = std::max({text.lastIndexOf(u'\\'), text.lastIndexOf(u':'), slash});
    return text.left(end + 1);
}

QLabel* buddyLabel(const QString& text, QWidget* field) {
    auto* result = new QLabel(text);
    result->setBuddy(field);
    return result;
}

} // namespace

TConfigAt::TConfigAt(LauncherDatabase& DbQuolla, const QString& programFolder, QWidget* parent)
    : QDialog(parent), DbQuolla(DbQuolla), programFolder(programFolder) {
    setObjectName(QStringLiteral("ConfigAt"));
    setWindowTitle(QStringLiteral("Quolla Manager - Configuração do Banco de Dados"));
    setFixedSize(dialogSize);
    createControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // FormCreate reads and writes the fields, so it can run only after createControls has made
    // them.
    runShowingErrors([this] { FormCreate(); });
}

// The trailing icon opens a folder chooser that starts at the field's text. A cancelled chooser
// returns an empty text and leaves the field unchanged.
QLineEdit* TConfigAt::folderField(const QString& title) {
    auto* field = new QLineEdit;
    QAction* chooseAction =
        field->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    chooseAction->setText(QStringLiteral("Escolher pasta"));
    connect(chooseAction, &QAction::triggered, this, [this, field, title] {
        const QString folder = QFileDialog::getExistingDirectory(this, title, field->text());
        if (!folder.isEmpty())
            field->setText(QDir::toNativeSeparators(folder));
    });
    return field;
}

// Ends with setEditing(false), so the dialog opens read-only until Alterar is clicked or
// FormCreate finds no file.
void TConfigAt::createControls() {
    edtHost = new QLineEdit;
    edtHost->setValidator(new UpperCase(edtHost));
    edtPort = new QLineEdit;
    edtPort->setValidator(new UpperCase(edtPort));
    edtBanco = folderField(QStringLiteral("Pasta do Banco de Dados"));
    edtShare = folderField(QStringLiteral("Pasta do Sistema"));
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtBanco->setObjectName(QStringLiteral("edtBanco"));
    edtShare->setObjectName(QStringLiteral("edtShare"));

    GbFx14 = new QGroupBox;
    GbFx14->setObjectName(QStringLiteral("GbFx14"));
    auto* fields = new QGridLayout(GbFx14);
    fields->setVerticalSpacing(1);
    fields->setContentsMargins(6, 2, 6, 2);
    fields->addWidget(buddyLabel(QStringLiteral("Nome ou IP do SERVIDOR (Ex: Servidor)"), edtHost), 0, 0);
    fields->addWidget(buddyLabel(QStringLiteral("Porta (Ex: 3051)"), edtPort), 0, 1);
    fields->addWidget(edtHost, 1, 0);
    fields->addWidget(edtPort, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Exemplos: localhost, 192.168.1.100, 127.0.0.1")), 1, 2);
    fields->addWidget(
        buddyLabel(QStringLiteral(
                       "Caminho da Pasta do Banco de Dados no SERVIDOR (Ex.: C:\\Quolla\\Manager\\Dados)"),
                   edtBanco),
        2, 0, 1, 3);
    fields->addWidget(edtBanco, 3, 0, 1, 3);
    fields->addWidget(
        buddyLabel(QStringLiteral("SERVIDOR: Compartilhamento ou Caminho Local da Pasta \"Manager\" "
                                  "(Ex: C:\\Quolla\\Manager\\Sistema)\n"
                                  "ESTAÇÃO: Compartilhamento da Pasta \"Sistema\" no SERVIDOR (Ex: SISTEMA)"),
                   edtShare),
        4, 0, 1, 3);
    fields->addWidget(edtShare, 5, 0, 1, 3);
    fields->setColumnStretch(0, 2);
    fields->setColumnStretch(2, 1);

    BtAlterar = new QPushButton(QStringLiteral("Alterar (F2)"));
    BtSalvar = new QPushButton(QStringLiteral("Salvar (F10)"));
    BtCancelar = new QPushButton(QStringLiteral("Cancelar (Esc)"));
    BtFechar = new QPushButton(QStringLiteral("Fechar (Esc)"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BtAlterar, BtSalvar, BtCancelar, BtFechar}) {
        // Without auto-default, Enter in a field does not click the focused or default button;
        // keyPressEvent moves focus instead.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(BtAlterar, &QPushButton::clicked, this, &TConfigAt::BtAlterarClick);
    connect(BtSalvar, &QPushButton::clicked, this, &TConfigAt::BtSalvarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TConfigAt::BtCancelarClick);
    connect(BtFechar, &QPushButton::clicked, this, &TConfigAt::BtFecharClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(GbFx14, 1);
    layout->addLayout(buttons);

    setTabOrder(edtHost, edtPort);
    setTabOrder(edtPort, edtBanco);
    setTabOrder(edtBanco, edtShare);
    setTabOrder(edtShare, BtAlterar);
    setEditing(false);
}

// The settings file sits in the program folder under the launcher's settings name.
QString TConfigAt::settingsFile() const {
    return QDir(programFolder).filePath(programfiles::launcherSettings);
}

void TConfigAt::FormCreate() {
    // With no settings file there is nothing to show, so editing starts at once with defaults.
    if (!QFileInfo::exists(IniFile(settingsFile()).fileName())) {
        BtAlterarClick();
        return;
    }
    fillFields(QStringLiteral("Host"));
}

// hostKey picks the key that fills the host field: "Host" when the dialog opens, "Name" on Cancel.
// A missing key leaves the field empty.
void TConfigAt::fillFields(const QString& hostKey) {
    const IniFile settings(settingsFile());
    edtHost->setText(settings.readString(serverSection, hostKey, QString()));
    edtPort->setText(settings.readString(serverSection, QStringLiteral("Port"), QString()));
    edtBanco->setText(settings.readString(serverSection, QStringLiteral("Path"), QString()));
    edtShare->setText(settings.readString(serverSection, QStringLiteral("Share"), QString()));
}

void TConfigAt::setEditing(bool editing) {
    GbFx14->setEnabled(editing);
    BtAlterar->setEnabled(!editing);
    BtSalvar->setEnabled(editing);
    BtCancelar->setEnabled(editing);
    BtFechar->setEnabled(!editing);
}

void TConfigAt::BtAlterarClick() {
    // "SERVIDOR/3051" becomes host "SERVIDOR" and port "3051". The typed port is replaced by the
    // part after the first "/".
    if (edtHost->text().contains(u'/')) {
        const auto split = launcherpaths::splitHostAndPort(edtHost->text(), edtPort->text());
        edtPort->setText(split.port);
        edtHost->setText(split.host);
    }
    // A database text that is not a folder on this machine is cut back to its folder part, e.g. a
    // path ending in the database file name.
    if (!edtBanco->text().isEmpty() && !folderExists(edtBanco->text()))
        edtBanco->setText(folderPart(edtBanco->text()));
    // This runs before the database default below. If the database folder is still empty here, the
    // share stays empty and then takes the program folder.
    if (edtShare->text().isEmpty() && QFileInfo::exists(QDir(programFolder).filePath("QuollaMessenger.fdb")))
        edtShare->setText(edtBanco->text());
    if (edtHost->text().isEmpty())
        edtHost->setText(QStringLiteral("LOCALHOST"));
    if (edtPort->text().isEmpty())
        edtPort->setText(QStringLiteral("3050"));
    // "C:\Quolla\Manager\Sistema\" minus its last 9 characters ("\Sistema\") gives
    // "C:\Quolla\Manager", then "\Dados". min keeps chopped from going past a folder shorter than
    // 9 characters.
    if (edtBanco->text().isEmpty())
        edtBanco->setText(programFolder.chopped(std::min<qsizetype>(9, programFolder.size())) +
                          QDir::separator() + QStringLiteral("Dados"));
    if (edtShare->text().isEmpty())
        edtShare->setText(programFolder);
    setEditing(true);
    edtHost->setFocus();
}

void TConfigAt::BtSalvarClick() {
    // An empty host keeps the dialog in editing mode with focus on the host.
    if (edtHost->text().isEmpty()) {
        showMessage(QStringLiteral("Informe o nome ou IP do servidor primeiro!"));
        edtHost->setFocus();
        return;
    }
    // Every backslash is removed, so "\\SERVIDOR" becomes "SERVIDOR".
    if (edtHost->text().contains(u'\\'))
        edtHost->setText(edtHost->text().remove(u'\\'));
    // The database folder is a folder on the server: this workstation seldom sees it. A folder
    // it does not see is still taken when the server opens the database in it.
    const bool folderSeenHere = folderExists(edtBanco->text());
    // The name built is "host/port:folder\QuollaMessenger.fdb".
    const QString error = DbQuolla.openAndClose(
        launcherpaths::databaseName(edtHost->text(), edtPort->text(), edtBanco->text()));
    // A failed connection to a folder this machine cannot see is taken as a wrong server path, and
    // the user is asked for it rather than shown the error.
    if (!error.isEmpty() && !folderSeenHere) {
        showMessage(QStringLiteral("Informe o Caminho da Pasta do Banco de Dados no Servidor!"));
        edtBanco->setFocus();
        return;
    }
    if (!error.isEmpty()) {
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("Erro"),
            QStringLiteral("Não foi possível efetuar a conexão com o banco de dados com as informações "
                           "fornecidas! Verifique as mesmas e tente novamente.\nErro: ") +
                error,
            QMessageBox::Ok, this);
        box.exec();
        edtHost->setFocus();
        return;
    }
    // Written only after a successful trial connection. The keys are Host, Port, Path and Share;
    // "Name" is not written here.
    IniFile settings(settingsFile());
    settings.writeString(serverSection, QStringLiteral("Host"), edtHost->text());
    settings.writeString(serverSection, QStringLiteral("Port"), edtPort->text());
    settings.writeString(serverSection, QStringLiteral("Path"), edtBanco->text());
    settings.writeString(serverSection, QStringLiteral("Share"), edtShare->text());
    setEditing(false);
    BtFechar->setFocus();
}

void TConfigAt::BtCancelarClick() {
    // Unsaved edits are dropped. The host is reread from the "Name" key, so it can differ from the
    // "Host" just saved.
    fillFields(QStringLiteral("Name"));
    setEditing(false);
    BtFechar->setFocus();
}

void TConfigAt::BtFecharClick() {
    close();
}

void TConfigAt::edtHostKeyPress() {
    focusNextChild();
}

// Enter in any of the four fields only moves focus to the next widget. Escape is taken from
// QDialog: it cancels while editing and otherwise clicks Fechar, which closes the dialog.
void TConfigAt::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget* focused = focusWidget();
    if (enter && (focused == edtHost || focused == edtPort || focused == edtBanco || focused == edtShare)) {
        edtHostKeyPress();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        (BtCancelar->isEnabled() ? BtCancelar : BtFechar)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
