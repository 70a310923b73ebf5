// The login dialog against the private server, driven as a person would.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"

#include "client/ClientSettings.h"
#include "client/LoginF.h"
#include "common/Schema.h"
#include "platform/widgets/GuardedApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace testsupport;

using CloseAction = std::function<void(TLogin&)>;
// Registers the closing lambda type so QTest data columns can carry it and QFETCH can take it back
// out by value.
Q_DECLARE_METATYPE(CloseAction)

namespace {

// Upper bound for the closing test's own timer: if closing the dialog has not ended exec by then,
// the timer hides the dialog so exec returns and the test fails on runEnded instead of hanging.
constexpr int deadlineMs = 10000;
// Time allowed for a whole child process that reruns one data row, including its start-up and
// database work, so it is set well above deadlineMs.
constexpr int childDeadlineMs = 60000;
// Set only in child processes; its presence, not its value, tells a test that it already runs
// alone and must do the work instead of spawning another child.
const char* const singleRowVariable = "QUOLLA_LOGIN_SINGLE_ROW";

// Digests made elsewhere from the UTF-8 bytes, as user maintenance stores them.
const QString secretDigest = "403135dfbd815ce6bf2a96b0225b6abd";
const QString emptyTextDigest = "d41d8cd98f00b204e9800998ecf8427e";
const QString accentedDigest = "88c688cd3f7d76074f389625c134dc5e"; // "pão de açúcar"
const QString accentedLatin1Digest = "03cce3462dc3e771397b2a0789883a4d";

// One row of TBUSUARIOS as init stores it; the digest goes in as given, so rows can hold digests
// the client would not produce, such as one in upper case.
struct StoredUser {
    int id;
    QString name;
    QString digest;
    int level;
    QString type;
};

// Builds the insert as text; only the name has its single quotes doubled, e.g. D'ÁVILA becomes
// D''ÁVILA, so the other fields must hold no quotes.
void store(const StoredUser& user) {
    // Copied because QString::replace works in place and the parameter is const.
    QString name = user.name;
    execute({QString("Insert Into TBUSUARIOS (ID, USUARIO, SENHA, NIVEL, TIPOUSUARIO) "
                     "Values (%1, '%2', '%3', %4, '%5')")
                 .arg(user.id)
                 .arg(name.replace("'", "''"), user.digest)
                 .arg(user.level)
                 .arg(user.type)});
}

// Answers every modal window that opens while it lives and keeps what it saw: a message box
// by pressing OK, any other window by closing it.
class ModalAnswerer : public QObject {
public:
    // Polls every 20 ms instead of waiting for a signal; a QTimer keeps firing inside the nested
    // event loop that a modal exec runs, so the answer comes while the code that opened the window
    // is still blocked in it.
    ModalAnswerer() {
        connect(&poll, &QTimer::timeout, this, &ModalAnswerer::answer);
        poll.start(20);
    }

    // Texts of message boxes and class names of other modal windows, in the order they were
    // answered.
    QStringList seen;

private:
    void answer() {
        // Only the topmost modal widget is answered per tick; a second window opened by the first
        // is caught on a later tick.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->text();
            pressButton(box, "OK");
        } else if (modal) {
            seen << modal->metaObject()->className();
            modal->close();
        }
    }

    // Held by value, so the polling stops when the answerer goes out of scope.
    QTimer poll;
};

// Types the text key by key; for Latin-1 letters Qt's key codes are the upper-case code points.
void typeInto(QWidget* widget, const QString& text) {
    // Example: 'ã' goes up to 'Ã', U+00C3, which is Qt::Key_Atilde, while the event text keeps the
    // lower-case letter, so the line edit receives exactly what was typed.
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()), QString(letter),
                            Qt::NoModifier);
}

// Returns an empty list when the file is missing, so tests can compare it directly; blank lines
// are dropped, so the comparison does not depend on spacing between sections.
QStringList settingsLines() {
    QFile file(clientsettings::filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private:
    // Shared by every test in this process; connectTabs runs once in initTestCase, and init resets
    // the tables instead of reconnecting.
    TTabs tabs;
    // Parent of each dialog; init shows it so the tests can check whether the dialog hides it and
    // whether a login shows it again.
    QWidget mainWindow;

    template <typename Control> Control* control(TLogin& login, const char* name) {
        return login.findChild<Control*>(name);
    }

    void type(TLogin& login, const char* box, const QString& text) {
        typeInto(control<QLineEdit>(login, box), text);
    }

    // The answerer lives only around the click, so it records just the windows the click opens,
    // answering them while the click handler is still running.
    QStringList pressBtEntrar(TLogin& login) {
        ModalAnswerer answerer;
        QTest::mouseClick(control<QPushButton>(login, "BtEntrar"), Qt::LeftButton);
        return answerer.seen;
    }

    void showNewLogin(std::unique_ptr<TLogin>& login) {
        // Assigning replaces and destroys any dialog the pointer held before.
        login = std::make_unique<TLogin>(tabs, &mainWindow);
        // Fixed position whose numbers come back as Left=37 and Top=58 in the settings a
        // successful login writes.
        login->move(37, 58);
        login->show();
        // Waits for exposure so key and mouse events reach a dialog that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(login.get()));
    }

    bool runsAsSingleRow() const { return qEnvironmentVariableIsSet(singleRowVariable); }

    // Runs the current row in a new process of this program and expects it to pass there.
    void runCurrentRowInOwnProcess() {
        // The child gets a "function:tag" argument, which makes QTest run only that row, and the
        // environment variable, which makes the row do its work instead of spawning again.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(singleRowVariable, "1");
        child.setProcessEnvironment(environment);
        // Merged channels let readAll return the child's output and errors together, so a failure
        // there becomes the failure message here.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(childDeadlineMs));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
    }

private slots:
    void initTestCase() { connectTabs(tabs); }

    void init() {
        // Removes the settings path whether it is a file or, after the unwritable-settings test, a
        // directory of that name; each call does nothing on the other kind.
        QFile::remove(clientsettings::filePath());
        QDir().rmdir(clientsettings::filePath());
        // Every test starts from the same five users, IDs 11 to 15.
        clearTables();
        store({11, "ADMIN", secretDigest, 9, "A"});
        store({12, "D'ÁVILA", accentedDigest, 2, "U"});
        store({13, "VAZIO", emptyTextDigest, 1, "U"});
        // ADMIN's digest in upper case, so a login with the right password must still be refused
        // if the digest comparison is case-sensitive.
        store({14, "MAIUSCULO", secretDigest.toUpper(), 1, "U"});
        // A digest of the Windows-1252 bytes, which a login digesting the UTF-8 bytes must refuse.
        store({15, "ANSI", accentedLatin1Digest, 1, "U"});
        mainWindow.show();
    }

    void refusedLoginKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focused");
        const auto row = [](const char* tag, const QString& user, const QString& password,
                            const QStringList& messages, const QString& focused) {
            QTest::newRow(tag) << user << password << messages << focused;
        };

        // Messages are compared as a list in display order: with both boxes empty only the name
        // prompt appears, while a name with an empty password shows the password prompt and then
        // the lookup result.
        row("both boxes empty", "", "", {"Digite o usuário primeiro!"}, "EdUsuario");
        row("wrong password", "admin", "errada", {"Senha inválida!"}, "EdSenha");
        row("unknown user", "ninguem", "segredo", {"Usuário não encontrado!"}, "EdUsuario");
        row("unknown user, empty password", "ninguem", "",
            {"Digite a senha primeiro!", "Usuário não encontrado!"}, "EdUsuario");
        row("empty password, another digest stored", "admin", "",
            {"Digite a senha primeiro!", "Senha inválida!"}, "EdSenha");
        row("stored digest in upper case", "maiusculo", "segredo", {"Senha inválida!"}, "EdSenha");
        row("stored digest of the Windows-1252 bytes", "ansi", "pão de açúcar", {"Senha inválida!"},
            "EdSenha");
        // The typed name holds quotes meant to widen a text comparison; the row expects a plain
        // not-found, so the name must reach the database as data.
        row("quote in the name does not change the statement", "x' or '1'='1", "segredo",
            {"Usuário não encontrado!"}, "EdUsuario");
        // Thirty letters, longer than the name column, must end in not-found rather than a
        // database error.
        row("name longer than the column", "abcdefghijklmnopqrstuvwxyzabcd", "segredo",
            {"Usuário não encontrado!"}, "EdUsuario");
    }
    void refusedLoginKeepsTheDialogOpen() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        QFETCH(QString, focused);
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        // Showing the dialog is expected to hide the main window that init showed.
        QVERIFY(!mainWindow.isVisible());
        type(*login, "EdUsuario", user);
        type(*login, "EdSenha", password);

        QCOMPARE(pressBtEntrar(*login), messages);
        QVERIFY(login->isVisible());
        // After a refusal the focus returns to the box at fault with all its text selected, so the
        // next typing replaces it.
        QCOMPARE(login->focusWidget()->objectName(), focused);
        QCOMPARE(control<QLineEdit>(*login, qPrintable(focused))->selectedText(),
                 control<QLineEdit>(*login, qPrintable(focused))->text());
        // With no name typed, the test expects TbAux1 to still hold the user count statement
        // rather than a lookup.
        if (user.isEmpty())
            QCOMPARE(tablesOf(tabs).TbAux1.sql, schema::userCount());
        // A refusal leaves the current user empty, the main window hidden, no settings file and no
        // request to end the program.
        QVERIFY(UsuarioAtual.USUARIO.isEmpty());
        QCOMPARE(UsuarioAtual.ID, 0);
        QVERIFY(!mainWindow.isVisible());
        QVERIFY(!QFile::exists(clientsettings::filePath()));
        QVERIFY(!terminationRequested());
    }

    void loginFillsTheUserAndWritesTheSettings_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("digest");
        const auto row = [](const char* tag, const QString& user, const QString& password,
                            const QStringList& messages, int id, const QString& storedName,
                            const QString& digest) {
            QTest::newRow(tag) << user << password << messages << id << storedName << digest;
        };

        row("name typed in lower case", "admin", "segredo", {}, 11, "ADMIN", secretDigest);
        row("accented password digested over UTF-8", "d'ávila", "pão de açúcar", {}, 12, "D'ÁVILA",
            accentedDigest);
        // The password prompt still appears for the empty box, but the stored digest matches, so
        // the login goes on to succeed.
        row("empty password whose digest is stored", "vazio", "", {"Digite a senha primeiro!"}, 13, "VAZIO",
            emptyTextDigest);
    }
    void loginFillsTheUserAndWritesTheSettings() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        QFETCH(int, id);
        QFETCH(QString, storedName);
        QFETCH(QString, digest);
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        type(*login, "EdUsuario", user);
        type(*login, "EdSenha", password);
        // The name box upper-cases what is typed, so "admin" reads back as ADMIN, and both boxes
        // show one asterisk per typed character.
        QCOMPARE(control<QLineEdit>(*login, "EdUsuario")->text(), storedName);
        QCOMPARE(control<QLineEdit>(*login, "EdUsuario")->displayText(), QString(user.size(), '*'));
        QCOMPARE(control<QLineEdit>(*login, "EdSenha")->displayText(), QString(password.size(), '*'));

        QCOMPARE(pressBtEntrar(*login), messages);
        QVERIFY(!login->isVisible());
        QCOMPARE(login->result(), int(QDialog::Accepted));
        QVERIFY(mainWindow.isVisible());
        QCOMPARE(UsuarioAtual.ID, id);
        QCOMPARE(UsuarioAtual.USUARIO, storedName);
        QCOMPARE(UsuarioAtual.SENHA, digest);
        // The auxiliary transaction must be finished once the login has succeeded.
        QVERIFY(!tablesOf(tabs).TrTbAux1.active());
        // The exact file contents in order, blank lines aside: the stored name and digest, the
        // default host with ports 3155 and 3156, and the position set by showNewLogin.
        QCOMPARE(settingsLines(), (QStringList{"[Login]", "User=" + storedName, "Psd=" + digest, "[Server]",
                                               "Host=" + clientsettings::defaultHost(), "Port=3155",
                                               "AuxPort=3156", "[Layout]", "Left=37", "Top=58"}));
        QVERIFY(!terminationRequested());
    }

    void loginByKeyboardAlone() {
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        ModalAnswerer answerer;
        const auto focused = [&] { return login->focusWidget()->objectName(); };
        const auto pressEnter = [&] { QTest::keyClick(login->focusWidget(), Qt::Key_Return); };
        // Enter in an empty box keeps the focus there and, as the empty seen list shows, opens no
        // message box; with text in the box it moves the focus on.
        QCOMPARE(focused(), QString("EdUsuario"));
        pressEnter();
        QCOMPARE(focused(), QString("EdUsuario"));
        typeInto(login->focusWidget(), "admin");
        pressEnter();
        QCOMPARE(focused(), QString("EdSenha"));
        pressEnter();
        QCOMPARE(focused(), QString("EdSenha"));
        typeInto(login->focusWidget(), "segredo");
        pressEnter();
        QCOMPARE(focused(), QString("BtEntrar"));
        QVERIFY(login->isVisible());
        QCOMPARE(answerer.seen, QStringList{});

        // Enter on BtEntrar logs in, just as a click would.
        pressEnter();
        QCOMPARE(login->result(), int(QDialog::Accepted));
        QCOMPARE(UsuarioAtual.USUARIO, QString("ADMIN"));
    }

    void settingsThatCannotBeWrittenLeaveTheUserSetAndTheDialogOpen() {
        // A directory at the settings path makes writing the file fail; init removes it again
        // before the next test.
        QVERIFY(QDir().mkdir(clientsettings::filePath()));
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        type(*login, "EdUsuario", "admin");
        type(*login, "EdSenha", "segredo");

        // The user is already set when writing fails, but the dialog stays open with the write
        // error and the main window stays hidden.
        QCOMPARE(pressBtEntrar(*login), QStringList{"Unable to write to " + clientsettings::filePath()});
        QVERIFY(login->isVisible());
        QCOMPARE(UsuarioAtual.USUARIO, QString("ADMIN"));
        QVERIFY(!mainWindow.isVisible());

        // Closing by hand after the failure must not request that the program end.
        login->close();
        QVERIFY(!login->isVisible());
        QVERIFY(!terminationRequested());
    }

    void emptyUsersTableOpensUserMaintenanceFirst() {
        // Removes the users init stored, so the constructor itself finds the table empty.
        clearTables();
        ModalAnswerer answerer;
        TLogin login(tabs, &mainWindow);
        // The constructor opens the user maintenance window modally before returning; the answerer
        // records its class name and closes it.
        QCOMPARE(answerer.seen, QStringList{"TUsuarios"});
        QVERIFY(!mainWindow.isVisible());
        QVERIFY(!tablesOf(tabs).TrTbAux1.active());
        QVERIFY(!terminationRequested());
    }

    void closingWithoutLoginEndsTheProgram_data() {
        QTest::addColumn<CloseAction>("closeDialog");
        // The two ways of closing are stored as lambdas so one test body covers both.
        QTest::newRow("Sair") << CloseAction([](TLogin& login) {
            QTest::mouseClick(login.findChild<QPushButton*>("BtSair"), Qt::LeftButton);
        });
        QTest::newRow("close button") << CloseAction([](TLogin& login) { login.close(); });
    }
    void escapeDoesNothing_data() {
        QTest::addColumn<QString>("focused");
        QTest::newRow("in the name box") << "EdUsuario";
        QTest::newRow("in the password box") << "EdSenha";
        QTest::newRow("on Entrar") << "BtEntrar";
    }
    void escapeDoesNothing() {
        // A termination request lasts as long as its process.
        if (!runsAsSingleRow()) {
            // The parent only spawns the child for this row and checks its exit code; the child,
            // with the variable set, takes the other branch.
            runCurrentRowInOwnProcess();
            return;
        }
        QFETCH(QString, focused);
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        type(*login, "EdUsuario", "admin");
        auto* target = login->findChild<QWidget*>(focused);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(login->isVisible());
        // Escape sets no result, keeps the dialog visible and leaves the typed name as it was.
        QCOMPARE(login->result(), 0);
        QCOMPARE(control<QLineEdit>(*login, "EdUsuario")->text(), QString("ADMIN"));
        QVERIFY(!terminationRequested());
    }

    // Under the program's own theme, as the user sees the boxes.
    void bothBoxesShowAsterisks() {
        // Read from the source tree named by QUOLLA_SOURCE_DIR; the test fails if that path does
        // not lead to the theme.
        QFile theme(qEnvironmentVariable("QUOLLA_SOURCE_DIR") + "/platform/widgets/resources/auric.qss");
        QVERIFY(theme.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
        std::unique_ptr<TLogin> login;
        showNewLogin(login);
        type(*login, "EdUsuario", "ana");
        type(*login, "EdSenha", "abcd");
        const QString user = control<QLineEdit>(*login, "EdUsuario")->displayText();
        const QString password = control<QLineEdit>(*login, "EdSenha")->displayText();
        // Reset before the comparisons, because a failing QCOMPARE returns at once and would leave
        // the theme on for later tests.
        qApp->setStyleSheet(QString());
        QCOMPARE(user, QString("***"));
        QCOMPARE(password, QString("****"));
    }

    void closingWithoutLoginEndsTheProgram() {
        // A termination request lasts as long as its process.
        if (!runsAsSingleRow()) {
            runCurrentRowInOwnProcess();
            return;
        }
        QFETCH(CloseAction, closeDialog);
        TLogin login(tabs, &mainWindow);
        bool runEnded = true;
        // A zero-delay timer runs the close only once exec has started its event loop, so closing
        // acts on a running dialog.
        QTimer::singleShot(0, &login, [&] { closeDialog(login); });
        // If closing did not end exec, this hides the dialog after deadlineMs so exec returns, and
        // runEnded records that the timer, not the close, ended it.
        QTimer::singleShot(deadlineMs, &login, [&] {
            runEnded = false;
            login.hide();
        });
        QCOMPARE(login.exec(), int(QDialog::Rejected));
        QVERIFY(runEnded);
        QVERIFY(terminationRequested());
        QVERIFY(!mainWindow.isVisible());
    }
};

int main(int argc, char** argv) {
    // The program's own application class is built before the tests run, so the dialog works under
    // it rather than under a plain QApplication.
    GuardedApplication application(argc, argv);
    TestLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login.moc"
