// The main window's lifecycle against the real database: automatic login, the settings it
// leaves behind, the tray, the administration buttons and the user switch.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"

#include "client/ClientSettings.h"
#include "client/Inbox.h"
#include "client/LoginF.h"
#include "client/MessagesF.h"
#include "common/IniFile.h"
#include "common/PasswordDigest.h"
#include "platform/widgets/GuardedApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace testsupport;

namespace {

// Computed with passwordDigest rather than written out, so the stored row and the settings files
// agree by construction.
const QString anaDigest = passwordDigest("segredo");

void writeSettings(const QString& text) {
    QFile file(clientsettings::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is truncated on opening, so the given text replaces any previous settings wholly.
    file.write(text.toUtf8());
}

QString settingsText() {
    QFile file(clientsettings::filePath());
    // Returns an empty string when the file is missing, so before-and-after comparisons still work
    // then.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Port written in hexadecimal and an odd AuxPort: the exit writes back the server and port the
// client connected with, in decimal, and the fixed AuxPort.
QString settingsFor(const QString& user, const QString& digest) {
    // Example: a server on port 3050 is written as Port=0xbea; the exit test then expects 3050
    // back, and AuxPort 3156 rather than 77.
    return QString("[Login]\nUser=%1\nPsd=%2\n[Server]\nHost=127.0.0.1\nPort=0x%3\nAuxPort=77\n"
                   "[Layout]\nLeft=40\nTop=30\n")
        .arg(user, digest)
        .arg(serverPort(), 0, 16);
}

bool buttonShown(const TMessages& window, const char* name) {
    // Uses isHidden rather than isVisible, since most windows here are never shown and isVisible
    // would then be false for every button.
    return !window.findChild<QPushButton*>(name)->isHidden();
}

QString sourcePath(const QString& relative) {
    return qEnvironmentVariable("QUOLLA_SOURCE_DIR") + "/" + relative;
}

// The program's theme for the life of the guard, as the program applies it.
auto withTheme() {
    // If the file cannot be opened the theme is skipped, but the guard still clears the style
    // sheet.
    QFile theme(sourcePath("platform/widgets/resources/auric.qss"));
    if (theme.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
    // The caller must keep the guard in a named variable; the theme lasts until it goes out of
    // scope.
    return qScopeGuard([] { qApp->setStyleSheet(QString()); });
}

// Users and messages a test adds beside ANA and BIA, removed when the guard ends.
auto withExtraRows(const QStringList& statements) {
    execute(statements);
    // Deletes every message and every user past ID 2, so ANA and BIA from initTestCase stay and
    // any user a test created, whatever its ID, goes too.
    return qScopeGuard([] { execute({"Delete From TBMESSAGES", "Delete From TBUSUARIOS Where ID > 2"}); });
}

QString unreadMessage(int id, int from, int to) {
    // STATUS 0 is what the tray tooltip test counts as unread; the content is "mensagem" followed
    // by the ID.
    return QString("Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                   "Values (%1, '2026-12-13 22:48:00', %2, %3, 'mensagem %1', 0)")
        .arg(id)
        .arg(from)
        .arg(to);
}

// Presses OK on every message box that opens while it lives and keeps the texts.
class BoxRecorder : public QObject {
public:
    // Leaves other modal windows alone, so it can run inside a modal dialog under test without
    // closing that dialog.
    BoxRecorder() {
        connect(&poll, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << box->text();
                pressButton(box, "OK");
            }
        });
        poll.start(20);
    }
    QStringList seen;

private:
    QTimer poll;
};

QWidget* focused() {
    return QApplication::focusWidget();
}

void clickRow(QTableView* grid, int row) {
    // Clicks the centre of the row's first cell, in viewport coordinates as visualRect gives them.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 0)).center());
}

// A conversation between ANA (1) and BIA (2), oldest first.
QStringList meetingConversation() {
    const QStringList texts = {"Bom dia, tudo bem?", "Vamos marcar a REUNIÃO de sexta?",
                               "Reunião confirmada: sexta às 10h na sala Açaí", "Ótimo, até sexta",
                               "Levo o café para a reunião"};
    QStringList statements;
    // Even i goes from BIA to ANA and odd i from ANA to BIA; e.g. i = 1 gives ID 9402 at 09:11
    // from 1 to 2. All five are stored as read, STATUS 1.
    for (int i = 0; i < texts.size(); ++i)
        statements << QString("Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                              "Values (%1, '2026-12-14 09:%2:00', %3, %4, '%5', 1)")
                          .arg(9401 + i)
                          .arg(10 + i)
                          .arg(i % 2 ? 1 : 2)
                          .arg(i % 2 ? 2 : 1)
                          .arg(texts.at(i));
    return statements;
}

// Compared exactly, so only pixels of this very colour count and blended edges of the highlight
// are ignored.
const QColor markedWordBackground(0xFF, 0xE0, 0x40);

// Pixels of the marked-word colour in the text cell of a conversation row.
int markedPixels(QTableView* grid, int row) {
    // Column 2 holds the message text; grabbing just that cell keeps the colours of other columns
    // out of the count.
    const QImage cell = grid->viewport()->grab(grid->visualRect(grid->model()->index(row, 2))).toImage();
    int marked = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            marked += QColor(cell.pixel(x, y)) == markedWordBackground ? 1 : 0;
    return marked;
}

void openSearch(TMessages& window) {
    // Sent to the window, as a user pressing the shortcut would.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
}
} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private:
    TTabs tabs;

private slots:
    void initTestCase() {
        clearTables();
        // Values in the table's column order with no names; BIA's type is a lower-case a.
        execute({QString("Insert Into TBUSUARIOS Values (1, 'ANA', '%1', 1, 'A')").arg(anaDigest),
                 QString("Insert Into TBUSUARIOS Values (2, 'BIA', '%1', 2, 'a')").arg(passwordDigest("x"))});
    }

    void init() {
        // TMessages reads and sets these globals, so the exit mode and current user are cleared
        // between tests, and the settings removed so each test writes its own.
        ModoSaida.clear();
        UsuarioAtual = {};
        QFile::remove(clientsettings::filePath());
    }

    void automaticLoginOpensTheWindowForTheStoredUser() {
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        // The title is the version title for this executable followed by " - " and the user name;
        // the position comes from Left=40 and Top=30.
        QVERIFY(window.windowTitle().startsWith(
            TMessages::versionTitle(QCoreApplication::applicationFilePath())));
        QVERIFY(window.windowTitle().endsWith(" - ANA"));
        QCOMPARE(UsuarioAtual.ID, 1);
        QCOMPARE(window.pos(), QPoint(40, 30));
    }

    void automaticLoginRefusalsLeadToTheLoginDialog_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown user") << "ZECA" << anaDigest << "Usuário definido no INI não encontrado!";
        // The stored digest is in lower case, so an upper-case copy of the right digest must be
        // refused.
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
        // Callbacks are nested: the refusal box is answered first, and only then is a handler set
        // for the login dialog that follows, which logs in as ana so the constructor can finish.
        answerNextBox([&](QMessageBox* box) {
            shown = box->text();
            box->accept();
            answerNextModal([&](QWidget* modal) {
                auto* login = qobject_cast<TLogin*>(modal);
                loginOpened = login != nullptr;
                // If the next modal is not the login dialog it is left alone, and loginOpened
                // stays false.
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
        // close returns false because the close event is ignored; the window leaves the screen
        // without closing.
        QVERIFY(!window.close());
        // Hidden in the tray, or minimised where the desktop has no tray.
        QVERIFY(window.isHidden() || window.isMinimized());
        // The same text byte for byte, so hiding writes nothing.
        QCOMPARE(settingsText(), before);
        window.TrayIcon1DblClick();
        QVERIFY(window.isVisible() && !window.isMinimized());
    }

    void administrationButtonsOnlyForTypeA_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("shown");
        QTest::newRow("A") << "ANA" << anaDigest << true;
        // Only an upper-case A gives the administration buttons; BIA's lower-case a does not,
        // while the user switch is shown for both.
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
            // Answering No must leave the user, ID 1, and the title unchanged.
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
        // Yes is followed by the login dialog, which the nested handler fills in as BIA with
        // password "x".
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
        // The new user's type also decides the buttons: BIA's lower-case a hides them.
        QVERIFY(!buttonShown(window, "BtUsuarios"));
    }

    // Typing at once after opening goes into the message entry; the focus comes back to it
    // after a contact click, a restore and a dialog.
    void messageEntryKeepsTheFocus() {
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        // Waits for activation, since the focus checks only hold in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* entry = window.findChild<QTextEdit*>("EdMsg");
        auto* exitButton = window.findChild<QPushButton*>("BtSair");
        QCOMPARE(focused(), entry);
        // Typing goes to whichever widget has the focus, so the entry's text proves it had it;
        // ModoSaida stays empty, so no key ended the program.
        QTest::keyClicks(focused(), "oi tudo");
        QCOMPARE(entry->toPlainText(), QString("oi tudo"));
        QVERIFY(ModoSaida.isEmpty());
        QVERIFY(window.isVisible());

        clickRow(window.findChild<QTableView*>("GdUsuarios"), 0);
        QCOMPARE(focused(), entry);

        // The focus is moved away before each step, so the check proves that the step brought it
        // back.
        exitButton->setFocus();
        window.ApplicationEvents1Minimize();
        window.TrayIcon1DblClick();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(focused(), entry);

        exitButton->setFocus();
        // The user dialog opened by Usurios1Click is closed at once; the entry's text must survive
        // the round trip.
        answerNextModal([](QWidget* dialog) { dialog->close(); });
        window.Usurios1Click();
        QCOMPARE(window.focusWidget(), entry);
        QCOMPARE(entry->toPlainText(), QString("oi tudo"));
    }

    // An incoming message and the reconnection catch-up both run the selection change while
    // the user dialog edits a row through the contact query.
    void pendingUserEditOutlivesRefreshesAndTheContactsComeBack() {
        const auto cleanup = withExtraRows(
            {QString("Insert Into TBUSUARIOS Values (3, 'CAIO', '%1', 1, 'U')").arg(passwordDigest("c")),
             unreadMessage(9001, 2, 3), "Set Generator GN_TBUSUARIOS_ID To 100"});
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        QString failure;
        QStringList boxes;
        answerNextModal([&](QWidget* dialog) {
            // Created inside the callback, so it records only boxes raised while the dialog is
            // open, and presses OK so no box blocks the save.
            BoxRecorder recorder;
            dialog->findChild<QPushButton*>("BtIncluir")->click();
            QTest::keyClicks(dialog->findChild<QLineEdit*>("EdUsuario"), "DEA");
            QTest::keyClicks(dialog->findChild<QLineEdit*>("EdSenha"), "d");
            // Index 0 in both combo boxes gives the new user a level and a type without depending
            // on their labels.
            dialog->findChild<QComboBox*>("CbNivel")->setCurrentIndex(0);
            dialog->findChild<QComboBox*>("CbTipoUsuario")->setCurrentIndex(0);
            // A message that arrives during the edit, so the alert below has a new row to refresh.
            execute({unreadMessage(9002, 2, 1)});
            // Exceptions are caught here so the dialog is still cancelled and closed; otherwise
            // Usurios1Click would not return.
            try {
                window.inbox().EaTbMessagesAlert("NewMsg1_2");
                window.TbUsuariosAfterScroll();
                dialog->findChild<QPushButton*>("BtSalvar")->click();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            boxes = recorder.seen;
            // A failed save leaves the dialog editing; cancelling lets it close.
            dialog->findChild<QPushButton*>("BtCancelar")->click();
            dialog->findChild<QPushButton*>("BtFechar")->click();
        });
        window.Usurios1Click();
        QCOMPARE(failure, QString());
        QCOMPARE(boxes, QStringList());

        // Reads back through the auxiliary query, then commits its transaction so it is not left
        // active for later tests.
        tablesOf(tabs).TbAux1.sql = {"Select Count(*) QTD From TBUSUARIOS Where USUARIO = 'DEA'"};
        tablesOf(tabs).TbAux1.open();
        QCOMPARE(tablesOf(tabs).TbAux1.asInteger("QTD"), 1);
        tablesOf(tabs).TrTbAux1.commit();

        // The contact statement counts only the messages to ANA; BIA's to CAIO are not hers.
        QStringList contacts;
        for (const db::Row& row : window.TbUsuarios.allRows())
            contacts << row[window.TbUsuarios.fieldIndex("USUARIO")].toString() + "=" +
                            row[window.TbUsuarios.fieldIndex("QTD")].toString();
        // ANA is not among her own contacts, and the new user DEA is listed after both refreshes.
        QCOMPARE(contacts, QStringList({"BIA=0", "CAIO=0", "DEA=0"}));
    }

    void programIconOnWindowTrayAndDesktopEntries() {
        const auto cleanup = withExtraRows(
            {QString("Insert Into TBUSUARIOS Values (3, 'CAIO', '%1', 1, 'U')").arg(passwordDigest("c")),
             unreadMessage(9101, 3, 1), unreadMessage(9102, 3, 1), unreadMessage(9103, 3, 1),
             unreadMessage(9104, 3, 2)});
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        QVERIFY(!window.windowIcon().pixmap(32).isNull());
        auto* tray = window.findChild<QSystemTrayIcon*>();
        QVERIFY(tray);
        QVERIFY(!tray->icon().pixmap(22).isNull());
        // CAIO sent three unread messages to ANA; the fourth goes to BIA and is not counted.
        QCOMPARE(tray->toolTip(), QString("Ostrel Messenger - 3 mensagens não lidas"));
        // Selecting CAIO's row brings the unread count in the tooltip down to none.
        window.TbUsuarios.locate("ID", 3);
        QCOMPARE(tray->toolTip(), QString("Ostrel Messenger - nenhuma mensagem não lida"));

        QFile entry(sourcePath("client/QuollaMessenger.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        // Takes the text after the first "\nIcon=" up to the end of that line, so the entry's Icon
        // key must not be its first line.
        const QString iconName = QString::fromUtf8(entry.readAll()).section("\nIcon=", 1).section('\n', 0, 0);
        QCOMPARE(iconName, QString("QuollaMessenger"));
        // The icon named in the desktop entry must exist as an SVG under client/resources and
        // render.
        QVERIFY(!QIcon(sourcePath("client/resources/" + iconName + ".svg")).pixmap(48).isNull());
        QVERIFY(!QIcon(sourcePath("launcher/resources/QuollaMessengerAt.svg")).pixmap(48).isNull());
    }

    void dateColumnShowsTheDateOnOneLine() {
        // Under the program's theme, since the date column's width must hold with its fonts.
        const auto theme = withTheme();
        const auto cleanup = withExtraRows({unreadMessage(9201, 2, 1)});
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        auto* grid = window.findChild<QTableView*>("GdMessages");
        QCOMPARE(grid->model()->rowCount(), 1);
        const QModelIndex date = grid->model()->index(0, 1);
        // The option is built from the grid's own font and metrics, as the view would build it, so
        // the size hint matches what is painted.
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.font = grid->font();
        option.fontMetrics = QFontMetrics(grid->font());
        const int needed = grid->itemDelegate()->sizeHint(option, date).width();
        // The whole date must fit in the column width, so it is never wrapped onto a second line.
        QVERIFY2(needed <= grid->columnWidth(1),
                 qPrintable(QString("needs %1, has %2").arg(needed).arg(grid->columnWidth(1))));
    }

    // Last: an exit asks the program to end, after which no modal run starts any more.
    // A word wider than the column (a long address) is broken across lines, and its row grows to
    // show every line.
    void wordLongerThanTheColumnShowsWhole() {
        // 25 characters of address plus 300 letters with no space, far wider than the column.
        const QString word = "https://intranet.example/" + QString("abcdefghij").repeated(30);
        const auto cleanup =
            withExtraRows({QString("Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                                   "Values (9301, '2026-12-13 22:48:00', 2, 1, '%1', 1)")
                               .arg(word)});
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        auto* grid = window.findChild<QTableView*>("GdMessages");
        QCOMPARE(grid->model()->rowCount(), 1);
        // Text width left in the cell: the column less the focus-frame margin plus one pixel on
        // each side.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        const int lineWidth = grid->columnWidth(2) - 2 * margin;
        // Height the word needs when broken at any character within that width; the rectangle is
        // very tall so the height is not capped.
        const int needed = grid->fontMetrics()
                               .boundingRect(QRect(0, 0, lineWidth, 100000), Qt::TextWrapAnywhere, word)
                               .height();
        // Checks the test itself: the word must really span more than two lines, or the row check
        // would prove little.
        QVERIFY(needed > 2 * grid->fontMetrics().lineSpacing());
        // QTRY because the row height may be set only after the window is shown and its layout
        // settles.
        QTRY_VERIFY2(grid->rowHeight(0) >= needed,
                     qPrintable(QString("row %1, text %2").arg(grid->rowHeight(0)).arg(needed)));
    }

    // Enter goes from the newest match to older ones, Shift+Enter back to newer ones, both round
    // past the ends; a search that finds nothing leaves the selection where it was.
    void searchSelectsTheMatchingMessages_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("selected");
        // keys holds one letter per key press, E for Enter and S for Shift+Enter, and selected the
        // ID expected after each press; "reuniao" matches 9402, 9403 and 9405, so four Enters give
        // 9405, 9403, 9402, then 9405 again.
        QTest::newRow("accents and case left out") << "reuniao"
                                                   << "EEEE" << QList<int>{9405, 9403, 9402, 9405};
        QTest::newRow("capitals with accent") << "REUNIÃO"
                                              << "E" << QList<int>{9405};
        QTest::newRow("cedilla and acute") << "acai"
                                           << "E" << QList<int>{9403};
        // Both words must be in the message: 9403 and 9402 have both, while 9405 has no "sexta".
        QTest::newRow("two words in any order") << "sexta reuniao"
                                                << "EE" << QList<int>{9403, 9402};
        QTest::newRow("back to newer") << "reuniao"
                                       << "EESS" << QList<int>{9405, 9403, 9405, 9402};
        // "sexta" matches 9402 to 9404; a first Shift+Enter starts at the newest, 9404.
        QTest::newRow("first Shift+Enter starts at the newest") << "sexta"
                                                                << "S" << QList<int>{9404};
        // With no match the selection stays on 9401, the row moveTo(0) set before the search.
        QTest::newRow("no match") << "almoço"
                                  << "E" << QList<int>{9401};
        QTest::newRow("one word of two missing") << "reuniao segunda"
                                                 << "E" << QList<int>{9401};
    }

    void searchSelectsTheMatchingMessages() {
        QFETCH(QString, search);
        QFETCH(QString, keys);
        QFETCH(QList<int>, selected);
        const auto cleanup = withExtraRows(meetingConversation());
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* grid = window.findChild<QTableView*>("GdMessages");
        QCOMPARE(grid->model()->rowCount(), 5);
        // Starts on the oldest row, 9401, which is where a search that finds nothing must leave
        // it.
        tabs.conversationRows().moveTo(0);
        openSearch(window);
        auto* field = qobject_cast<QLineEdit*>(focused());
        QVERIFY(field);
        QCOMPARE(field->accessibleName(), QString("Pesquisar"));
        // Typed as one key event: keyClicks takes Latin-1 keys only.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, search, Qt::NoModifier);
        // The rows expecting 9401 are those with no match; found decides the label text and
        // whether highlight pixels are expected.
        const bool found = selected.first() != 9401;
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(field, Qt::Key_Return, keys[i] == 'S' ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(tabs.conversationRows().asInteger("ID"), selected.at(i));
        }
        const int row = tabs.conversationRows().recNo();
        QCOMPARE(grid->currentIndex().row(), row);
        QCOMPARE(window.findChild<QLabel*>("LbPesquisa")->text(),
                 found ? QString() : QString("Nenhuma mensagem encontrada."));
        QCOMPARE(markedPixels(grid, row) > 0, found);
        QCOMPARE(focused(), field);
    }

    // The menu item, the bar kept open over a change of contact, and Esc.
    void searchBarOpensFromTheMenuAndEscClosesIt() {
        const auto cleanup = withExtraRows(
            meetingConversation() +
            QStringList{
                QString("Insert Into TBUSUARIOS Values (3, 'CAIO', '%1', 1, 'U')").arg(passwordDigest("y")),
                "Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                "Values (9501, '2026-12-14 08:00:00', 3, 1, 'A reunião mudou', 1)",
                "Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                "Values (9502, '2026-12-14 08:01:00', 1, 3, 'Obrigada', 1)"});
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAction* item = nullptr;
        // Keeps the last action named Pesquisar in the first menu of the bar.
        for (QAction* action : window.menuBar()->actions().first()->menu()->actions())
            item = action->text() == "Pesquisar" ? action : item;
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence("Ctrl+F"));
        item->trigger();
        auto* field = window.findChild<QLineEdit*>("EdPesquisa");
        // QTRY because the focus may move only after the triggered action's events are processed.
        QTRY_COMPARE(focused(), field);
        QTest::keyClicks(field, "reuniao");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(tabs.conversationRows().asInteger("ID"), 9405);

        // Changing contact keeps the bar open with its text, so Enter now searches CAIO's
        // conversation, where 9501 matches.
        window.TbUsuarios.locate("USUARIO", "CAIO");
        QVERIFY(field->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(tabs.conversationRows().asInteger("ID"), 9501);

        auto* grid = window.findChild<QTableView*>("GdMessages");
        QVERIFY(markedPixels(grid, 0) > 0);
        // Esc hides the bar, sends the focus to the message entry and removes the highlight, but
        // keeps the selected message.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QCOMPARE(focused(), window.findChild<QTextEdit*>("EdMsg"));
        QCOMPARE(markedPixels(grid, 0), 0);
        QCOMPARE(tabs.conversationRows().asInteger("ID"), 9501);
    }

    // An administrator's copy that others may read holds the login digest: narrowed at the start.
    void aSettingsFileOthersCanReadIsNarrowedAtTheStart() {
        writeSettings(settingsFor("ANA", anaDigest));
        // Owner read-write plus read for group and others, so the file is readable by others
        // before the window starts.
        QVERIFY(QFile::setPermissions(clientsettings::filePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                                      QFile::ReadGroup | QFile::ReadOther));
        TMessages window(tabs);
        // The User flags describe the current user and are masked out; what remains must be owner
        // read-write only.
        QCOMPARE(QFileInfo(clientsettings::filePath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(UsuarioAtual.USUARIO, QString("ANA"));
    }

    void exitWritesBackTheServerItConnectedTo_data() {
        QTest::addColumn<QString>("mode");
        // Each menu item leaves its own exit mode, Mn or Pp, in ModoSaida.
        QTest::newRow("Sair") << "Mn";
        QTest::newRow("Sair do Sistema") << "Pp";
    }
    void exitWritesBackTheServerItConnectedTo() {
        QFETCH(QString, mode);
        writeSettings(settingsFor("ANA", anaDigest));
        TMessages window(tabs);
        window.show();
        // Moved after showing, so the position written back is this one rather than Left=40 and
        // Top=30 from the settings.
        window.move(120, 90);
        if (mode == "Mn")
            window.Sair1Click();
        else
            window.SairdoSistema1Click();
        QCOMPARE(ModoSaida, mode);
        const IniFile settings(clientsettings::filePath());
        QCOMPARE(settings.readString("Login", "User", ""), QString("ANA"));
        QCOMPARE(settings.readString("Login", "Psd", ""), anaDigest);
        QCOMPARE(settings.readString("Server", "Host", ""), QString("127.0.0.1"));
        // The port comes back in decimal though settingsFor wrote it in hexadecimal, and AuxPort
        // as 3156 rather than the 77 it was given.
        QCOMPARE(settings.readString("Server", "Port", ""), QString::number(serverPort()));
        QCOMPARE(settings.readString("Server", "AuxPort", ""), QString("3156"));
        QCOMPARE(settings.readInteger("Layout", "Left", 0), window.x());
        QCOMPARE(settings.readInteger("Layout", "Top", 0), window.y());
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
