// The main window's lifecycle against the real database: automatic login, the settings it
// leaves behind, the tray, the administration buttons and the user switch.
#include "support/DbTestSupport.h"

#include "client/ClientSettings.h"
#include "client/LoginF.h"
#include "client/MessagesF.h"
#include "common/IniFile.h"
#include "common/PasswordDigest.h"
#include "platform/widgets/GuardedApplication.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString anaDigest = passwordDigest("segredo");

void writeSettings(const QString& text) {
    QFile file(clientsettings::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QString settingsText() {
    QFile file(clientsettings::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Port written in hexadecimal and an odd AuxPort: the exit must write the defaults back.
QString settingsFor(const QString& user, const QString& digest) {
    return QString("[Login]\nUser=%1\nPsd=%2\n[Server]\nHost=127.0.0.1\nPort=0x%3\nAuxPort=77\n"
                   "[Layout]\nLeft=40\nTop=30\n")
        .arg(user, digest)
        .arg(serverPort(), 0, 16);
}

bool buttonShown(const TMessages& window, const char* name) {
    return !window.findChild<QPushButton*>(name)->isHidden();
}

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private:
    TTabs tabs;

private slots:
    void initTestCase() {
        clearTables();
        execute({QString("Insert Into TBUSUARIOS Values (1, 'ANA', '%1', 1, 'A')").arg(anaDigest),
                 QString("Insert Into TBUSUARIOS Values (2, 'BIA', '%1', 2, 'a')").arg(passwordDigest("x"))});
    }

    void init() {
        ModoSaida.clear();
        UsuarioAtual = {};
        QFile::remove(clientsettings::filePath());
    }

    void automaticLoginOpensTheWindowForTheStoredUser() {
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        QVERIFY(window.windowTitle().startsWith(TMessages::versionTitle()));
        QVERIFY(window.windowTitle().endsWith(" - ANA"));
        QCOMPARE(UsuarioAtual.ID, 1);
        QCOMPARE(window.pos(), QPoint(40, 30));
    }

    void automaticLoginRefusalsLeadToTheLoginDialog_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown user") << "ZECA" << anaDigest << "Usuário definido no INI não encontrado!";
        QTest::newRow("digest in upper case")
            << "ANA" << anaDigest.toUpper() << "Senha definida no INI inválida!";
        QTest::newRow("quote in the name")
            << "AN'A" << anaDigest << "Usuário definido no INI não encontrado!";
    }
    void automaticLoginRefusalsLeadToTheLoginDialog() {
        QFETCH(QString, user);
        QFETCH(QString, digest);
        QFETCH(QString, message);
        writeSettings(settingsFor(user, digest));
        QString shown;
        bool loginOpened = false;
        answerNextBox([&](QMessageBox* box) {
            shown = box->text();
            box->accept();
            answerNextModal([&](QWidget* modal) {
                auto* login = qobject_cast<TLogin*>(modal);
                loginOpened = login != nullptr;
                if (!login)
                    return;
                QTest::keyClicks(login->findChild<QLineEdit*>("EdUsuario"), "ana");
                QTest::keyClicks(login->findChild<QLineEdit*>("EdSenha"), "segredo");
                login->findChild<QPushButton*>("BtEntrar")->click();
            });
        });
        TMessages window(tabs);
        QCOMPARE(shown, message);
        QVERIFY(loginOpened);
        QVERIFY(window.windowTitle().endsWith(" - ANA"));
    }

    void closeButtonHidesToTheTrayAndWritesNothing() {
        writeSettings(settingsFor("ANA", anaDigest));
        const QString before = settingsText();
        TMessages window(tabs);
        window.show();
        QVERIFY(!window.close());
        // Hidden in the tray, or minimised where the desktop has no tray.
        QVERIFY(window.isHidden() || window.isMinimized());
        QCOMPARE(settingsText(), before);
        window.TrayIcon1DblClick();
        QVERIFY(window.isVisible() && !window.isMinimized());
    }

    void administrationButtonsOnlyForTypeA_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("shown");
        QTest::newRow("A") << "ANA" << anaDigest << true;
        QTest::newRow("a") << "BIA" << passwordDigest("x") << false;
    }
    void administrationButtonsOnlyForTypeA() {
        QFETCH(QString, user);
        QFETCH(QString, digest);
        QFETCH(bool, shown);
        writeSettings(settingsFor(user, digest));
        TMessages window(tabs);
        QCOMPARE(buttonShown(window, "BtUsuarios"), shown);
        QCOMPARE(buttonShown(window, "BtConfiguracoes"), shown);
        QVERIFY(buttonShown(window, "BtTrocarUsuario"));
    }

    void answeringNoToTheSwitchChangesNothing() {
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        const QString title = window.windowTitle();
        QString question;
        answerNextBox([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        window.rocarUsurio1Click();
        QCOMPARE(question, QString("Deseja realmente entrar com um usuário diferente?"));
        QCOMPARE(UsuarioAtual.ID, 1);
        QCOMPARE(window.windowTitle(), title);
    }

    void switchingUserTakesTheNewUsersTitleAndButtons() {
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        answerNextBox([](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            answerNextModal([](QWidget* modal) {
                QTest::keyClicks(modal->findChild<QLineEdit*>("EdUsuario"), "BIA");
                QTest::keyClicks(modal->findChild<QLineEdit*>("EdSenha"), "x");
                modal->findChild<QPushButton*>("BtEntrar")->click();
            });
        });
        window.rocarUsurio1Click();
        QCOMPARE(UsuarioAtual.ID, 2);
        QVERIFY(window.windowTitle().endsWith(" - BIA"));
        QVERIFY(!buttonShown(window, "BtUsuarios"));
    }

    // Last: an exit asks the program to end, after which no modal run starts any more.
    void exitWritesTheSessionWithDefaultPorts_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("Sair") << "Mn";
        QTest::newRow("Sair do Sistema") << "Pp";
    }
    void exitWritesTheSessionWithDefaultPorts() {
        QFETCH(QString, mode);
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        window.move(120, 90);
        if (mode == "Mn")
            window.Sair1Click();
        else
            window.SairdoSistema1Click();
        QCOMPARE(ModoSaida, mode);
        const IniFile settings(clientsettings::filePath());
        QCOMPARE(settings.readString("Login", "User", ""), QString("ANA"));
        QCOMPARE(settings.readString("Login", "Psd", ""), anaDigest);
        QCOMPARE(settings.readString("Server", "Host", ""), clientsettings::defaultHost());
        QCOMPARE(settings.readString("Server", "Port", ""), QString("3155"));
        QCOMPARE(settings.readString("Server", "AuxPort", ""), QString("3156"));
        QCOMPARE(settings.readInteger("Layout", "Left", 0), window.x());
        QCOMPARE(settings.readInteger("Layout", "Top", 0), window.y());
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
