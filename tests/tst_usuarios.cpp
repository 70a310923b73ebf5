// The user maintenance dialog against the private server, driven as an operator would:
// typing, clicking and answering its message boxes.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"
#include "support/DialogTestSupport.h"

#include "client/UsuariosF.h"
#include "common/Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace testsupport;

namespace {

// The stored digest for "velha", addUser's password. A save that leaves the password box untouched
// must keep this value.
const QString oldPasswordDigest = "595b0487b8bc34003977e339dd71fe66";

QLineEdit* box(QWidget& dialog, const char* name) {
    return control<QLineEdit>(dialog, name);
}

QComboBox* choice(QWidget& dialog, const char* name) {
    return control<QComboBox>(dialog, name);
}

// Both conditions are required, so a panel shown with Salvar disabled does not count as editing.
bool editing(QWidget& dialog) {
    return control<QWidget>(dialog, "PnDados")->isVisible() &&
           control<QPushButton>(dialog, "BtSalvar")->isEnabled();
}

// Three conditions, so a state that is half in editing and half in browsing fails both this check
// and editing.
bool browsing(QWidget& dialog) {
    return !control<QWidget>(dialog, "PnDados")->isVisible() &&
           control<QPushButton>(dialog, "BtIncluir")->isEnabled() &&
           !control<QPushButton>(dialog, "BtSalvar")->isEnabled();
}

// In these tests, column 1 holds the name, column 2 the level shown as "02" and column 3 the type
// shown in words.
QString cell(QWidget& dialog, int row, int column) {
    QAbstractItemModel* model = control<QTableView>(dialog, "Gd1")->model();
    return model->index(row, column).data().toString();
}

int listedRowCount(QWidget& dialog) {
    return control<QTableView>(dialog, "Gd1")->model()->rowCount();
}

QStringList listedNames(QWidget& dialog) {
    QStringList names;
    for (int row = 0; row < listedRowCount(dialog); ++row)
        names << cell(dialog, row, 1);
    return names;
}

// Clicks the name cell's centre as the mouse would, so the dialog's own selection handling runs.
void selectListedUser(QWidget& dialog, const QString& name) {
    auto* grid = control<QTableView>(dialog, "Gd1");
    const int row = int(listedNames(dialog).indexOf(name));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 1)).center());
}

// Runs the action and presses OK on the message box it shows; gives the box's text, empty
// when none was shown. The box opens inside the action, so the answering ends with it.
QString messageShownBy(const std::function<void()>& action) {
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&text] {
        if (auto* messageBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = messageBox->text();
            pressButton(messageBox, "OK");
        }
    });
    poll.start(20);
    action();
    return text;
}

// A user of level 1 and type "U" whose password is "velha".
void addUser(int id, const QString& name) {
    QString quoted = name;
    quoted.replace("'", "''");
    execute({QString("Insert Into TBUSUARIOS (ID, USUARIO, SENHA, NIVEL, TIPOUSUARIO) "
                     "Values (%1, '%2', '%3', 1, 'U')")
                 .arg(id)
                 .arg(quoted, oldPasswordDigest)});
}

} // namespace

// Drives a TUsuarios dialog against one shared TTabs connection and checks the table through
// TbAux1 queries, apart from what the dialog itself shows.
class TestUsuarios : public QObject {
    Q_OBJECT

private:
    TTabs tabs;

    // Every column of every row, ordered by ID and joined with '|', so that a before and after
    // snapshot shows any write. The read ends with a commit of its transaction.
    QStringList storedRows() {
        tablesOf(tabs).TbAux1.sql = {
            "Select ID, USUARIO, SENHA, NIVEL, TIPOUSUARIO From TBUSUARIOS Order By ID"};
        tablesOf(tabs).TbAux1.open();
        QStringList rows;
        for (const db::Row& row : tablesOf(tabs).TbAux1.allRows()) {
            QStringList values;
            for (const QVariant& value : row)
                values << value.toString();
            rows << values.join('|');
        }
        tablesOf(tabs).TrTbAux1.commit();
        return rows;
    }

    // The row the login reads for a name, as "ID|SENHA|NIVEL|TIPOUSUARIO"; empty when none.
    QString loginRow(const QString& name) {
        // Uses the same query the login uses, so the checks see a user as logging in would.
        tablesOf(tabs).TbAux1.sql = schema::userByNameForLogin();
        tablesOf(tabs).TbAux1.setParam("USUARIO", name);
        tablesOf(tabs).TbAux1.open();
        const db::Query& found = tablesOf(tabs).TbAux1;
        const QString row = found.isEmpty()
                                ? QString()
                                : QStringList{found.asString("ID"), found.asString("SENHA"),
                                              found.asString("NIVEL"), found.asString("TIPOUSUARIO")}
                                      .join('|');
        tablesOf(tabs).TrTbAux1.commit();
        return row;
    }

    // Waits for the window to become active, since the focus checks need an active window.
    static bool shown(TUsuarios& dialog) {
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog);
    }

    // Fills the data panel of a new user, moving between the boxes with Enter.
    static void typeNewUser(TUsuarios& dialog, const QString& name, const QString& password, int level,
                            int type) {
        typeText(box(dialog, "EdUsuario"), name);
        QTest::keyClick(box(dialog, "EdUsuario"), Qt::Key_Return);
        typeText(box(dialog, "EdSenha"), password);
        QTest::keyClick(box(dialog, "EdSenha"), Qt::Key_Return);
        choice(dialog, "CbNivel")->setCurrentIndex(level);
        QTest::keyClick(choice(dialog, "CbNivel"), Qt::Key_Return);
        choice(dialog, "CbTipoUsuario")->setCurrentIndex(type);
        QTest::keyClick(choice(dialog, "CbTipoUsuario"), Qt::Key_Return);
    }

private slots:
    // Connects once for the whole test class. Each test starts from empty tables and a reset
    // logged-in user, which the listing leaves out.
    void initTestCase() { connectTabs(tabs); }

    void init() {
        clearTables();
        UsuarioAtual = TUsuarioAtual{};
    }

    void newUserIsStoredWithTheDigestOfItsPassword_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("plain letters") << "segredo"
                                       << "40847951488f9395f242f30ed27cdc47";
        QTest::newRow("accented letters, digested as UTF-8") << "maçã"
                                                             << "f50ba1f649ca26b3791c80da19881851";
    }
    // The name typed in lower case is stored as "ANA MARIA". Level index 1 is stored as "2" and
    // listed as "02", and type index 2 is stored as "A" and listed as ADMINISTRADOR. The id is
    // drawn when Incluir is clicked.
    void newUserIsStoredWithTheDigestOfItsPassword() {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QCOMPARE(focusName(dialog), QString("EdEncontrar"));

        click(dialog, "BtIncluir");
        QVERIFY(editing(dialog));
        QCOMPARE(focusName(dialog), QString("EdUsuario"));
        const QString id = box(dialog, "EdId")->text();
        QVERIFY(id.toInt() > 0);

        typeNewUser(dialog, "ana maria", password, 1, 2);
        QCOMPARE(box(dialog, "EdUsuario")->text(), QString("ANA MARIA"));
        QCOMPARE(focusName(dialog), QString("BtSalvar"));
        QTest::keyClick(control<QPushButton>(dialog, "BtSalvar"), Qt::Key_Return);

        QVERIFY(browsing(dialog));
        QCOMPARE(focusName(dialog), QString("EdEncontrar"));
        QCOMPARE(loginRow("ANA MARIA"), QStringList({id, digest, "2", "A"}).join('|'));
        QCOMPARE(listedNames(dialog), QStringList{"ANA MARIA"});
        QCOMPARE(cell(dialog, 0, 2), QString("02"));
        QCOMPARE(cell(dialog, 0, 3), QString("ADMINISTRADOR"));
    }

    // A null password leaves the box untouched, while "" retypes it empty. Level or type -1 leaves
    // that choice untouched. The name is checked first, so the row with nothing filled reports the
    // missing name, and blanks alone count as no name.
    void validationsRefuseWithMessageAndFocus_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password"); // null: the box is not touched
        QTest::addColumn<int>("level");        // -1: the choice is not touched
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        const QString noName = "Digite o Usuário primeiro!";
        const QString noPassword = "Digite a Senha primeiro!";
        QTest::newRow("new, nothing filled") << false << ""
                                             << "" << -1 << -1 << noName << "EdUsuario";
        QTest::newRow("new, name of blanks") << false << "   "
                                             << "x" << 0 << 0 << noName << "EdUsuario";
        QTest::newRow("new, no password") << false << "ANA"
                                          << "" << 0 << 0 << noPassword << "EdSenha";
        QTest::newRow("new, no level") << false << "ANA"
                                       << "x" << -1 << 0 << "Defina o Nível primeiro!"
                                       << "CbNivel";
        QTest::newRow("new, no type") << false << "ANA"
                                      << "x" << 0 << -1 << "Defina o Tipo de Usuário primeiro!"
                                      << "CbTipoUsuario";
        QTest::newRow("existing, name emptied")
            << true << "" << QString() << -1 << -1 << noName << "EdUsuario";
        QTest::newRow("existing, password emptied") << true << "BRUNO"
                                                    << "" << -1 << -1 << noPassword << "EdSenha";
    }
    // With BRUNO as the only listed user, BtAlterar edits him. The snapshot proves a refused save
    // writes nothing, and the dialog stays in editing with the focus on the box that has to be
    // filled.
    void validationsRefuseWithMessageAndFocus() {
        QFETCH(bool, existing);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        addUser(501, "BRUNO");
        const QStringList before = storedRows();
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));

        click(dialog, existing ? "BtAlterar" : "BtIncluir");
        QVERIFY(editing(dialog));
        retype(box(dialog, "EdUsuario"), name);
        if (!password.isNull())
            retype(box(dialog, "EdSenha"), password);
        if (level >= 0)
            choice(dialog, "CbNivel")->setCurrentIndex(level);
        if (type >= 0)
            choice(dialog, "CbTipoUsuario")->setCurrentIndex(type);

        QCOMPARE(messageShownBy([&] { click(dialog, "BtSalvar"); }), message);
        QCOMPARE(focusName(dialog), focus);
        QVERIFY(editing(dialog));
        QCOMPARE(storedRows(), before);
    }

    void existingUserKeepsOrReplacesItsDigest_data() {
        QTest::addColumn<QString>("typed"); // null: the password box is not touched
        QTest::addColumn<QString>("digest");
        QTest::newRow("password box untouched") << QString() << oldPasswordDigest;
        QTest::newRow("new password typed") << "nova"
                                            << "1a9c91f6e0310d4f55b7ee7f22c2c9df";
    }
    // ANA's row is captured first to prove that editing BRUNO leaves her untouched. BRUNO is
    // loaded as level "01" and type "USUÁRIO", and CbNivel index 2 is stored as "3".
    void existingUserKeepsOrReplacesItsDigest() {
        QFETCH(QString, typed);
        QFETCH(QString, digest);
        addUser(501, "ANA");
        addUser(502, "BRUNO");
        const QString ana = loginRow("ANA");
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));

        selectListedUser(dialog, "BRUNO");
        click(dialog, "BtAlterar");
        QVERIFY(editing(dialog));
        QCOMPARE(box(dialog, "EdId")->text(), QString("502"));
        QCOMPARE(box(dialog, "EdUsuario")->text(), QString("BRUNO"));
        QCOMPARE(choice(dialog, "CbNivel")->currentText(), QString("01"));
        QCOMPARE(choice(dialog, "CbTipoUsuario")->currentText(), QString("USUÁRIO"));
        if (!typed.isNull())
            retype(box(dialog, "EdSenha"), typed);
        choice(dialog, "CbNivel")->setCurrentIndex(2);
        click(dialog, "BtSalvar");

        QVERIFY(browsing(dialog));
        QCOMPARE(loginRow("BRUNO"), QStringList({"502", digest, "3", "U"}).join('|'));
        QCOMPARE(loginRow("ANA"), ana);
    }

    void newUserCancelledLeavesAGapInTheIds_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Esc in the name box") << true;
    }
    // The cancelled id is never reused: if 7 was drawn and cancelled, DANI is saved as 8.
    // Cancelling by Escape and by Cancelar must behave the same.
    void newUserCancelledLeavesAGapInTheIds() {
        QFETCH(bool, byEscape);
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));

        click(dialog, "BtIncluir");
        const int cancelledId = box(dialog, "EdId")->text().toInt();
        typeText(box(dialog, "EdUsuario"), "descartado");
        if (byEscape)
            QTest::keyClick(box(dialog, "EdUsuario"), Qt::Key_Escape);
        else
            click(dialog, "BtCancelar");
        QVERIFY(dialog.isVisible());
        QVERIFY(browsing(dialog));
        QCOMPARE(listedRowCount(dialog), 0);
        QCOMPARE(storedRows(), QStringList());

        click(dialog, "BtIncluir");
        const int savedId = box(dialog, "EdId")->text().toInt();
        typeNewUser(dialog, "DANI", "x", 0, 0);
        click(dialog, "BtSalvar");
        // Each new row draws one number: the cancelled one is the only gap.
        QCOMPARE(savedId, cancelledId + 1);
        QCOMPARE(loginRow("DANI").section('|', 0, 0), QString::number(savedId));
        QCOMPARE(storedRows().size(), 1);
    }

    void searchFindsPartOfTheName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("part of a name, anywhere in it") << "AN" << QStringList{"ANA", "JOANA"};
        QTest::newRow("empty box lists everyone else")
            << "" << QStringList{"ANA", "BRUNO", "D'ÁVILA", "JOANA"};
        QTest::newRow("quote as part of the name") << "D'Á" << QStringList{"D'ÁVILA"};
        QTest::newRow("a lone quote") << "'" << QStringList{"D'ÁVILA"};
        QTest::newRow("quoted condition stays text") << "X' OR '1'='1" << QStringList{};
        QTest::newRow("case of the text is kept") << "an" << QStringList{};
        QTest::newRow("the logged-in user stays out") << "ZÉ" << QStringList{};
    }
    // The user with ID 605, ZÉLIA, is left out as the logged-in user. JOANA has the lower id but
    // is listed after ANA, so the list is ordered by name. The match is case-sensitive and takes
    // quotes as text. After Enter the search text stays selected and focused.
    void searchFindsPartOfTheName() {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        const QStringList names = {"JOANA", "ANA", "BRUNO", "D'ÁVILA", "ZÉLIA"};
        for (int i = 0; i < names.size(); ++i)
            addUser(601 + i, names[i]);
        UsuarioAtual.ID = 605;
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QLineEdit* search = box(dialog, "EdEncontrar");

        typeText(search, typed);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(listedNames(dialog), listed);
        QCOMPARE(search->text(), typed);
        QCOMPARE(search->selectedText(), typed);
        QCOMPARE(focusName(dialog), QString("EdEncontrar"));
    }

    // The typed text is what the names must contain: wildcards are plain characters, and a text
    // longer than the column simply matches nothing.
    void searchTakesTheTextAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("percent sign") << "%" << QStringList{"50% OFF"};
        QTest::newRow("underscore") << "_" << QStringList{"A_B"};
        QTest::newRow("underscore between letters") << "A_" << QStringList{"A_B"};
        QTest::newRow("backslash") << "\\" << QStringList{"C\\D"};
        QTest::newRow("whole name of 20 characters")
            << "ABCDEFGHIJKLMNOPQRST" << QStringList{"ABCDEFGHIJKLMNOPQRST"};
        QTest::newRow("19 characters") << "BCDEFGHIJKLMNOPQRST" << QStringList{"ABCDEFGHIJKLMNOPQRST"};
        QTest::newRow("longer than any name") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << QStringList{};
    }
    // "%" must not match "500 OFF", and "_" must not match "AXB". A 26-character text shows no
    // error box and simply lists nothing.
    void searchTakesTheTextAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        const QStringList names = {"50% OFF", "A_B", "AXB", "C\\D", "ABCDEFGHIJKLMNOPQRST", "500 OFF"};
        for (int i = 0; i < names.size(); ++i)
            addUser(701 + i, names[i]);
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QLineEdit* search = box(dialog, "EdEncontrar");
        typeText(search, typed);
        QCOMPARE(search->text(), typed);
        QCOMPARE(messageShownBy([&] { QTest::keyClick(search, Qt::Key_Return); }), QString());
        QCOMPARE(listedNames(dialog), listed);
    }

    // Escape in the search box and Escape in the name box both leave the dialog open, and the user
    // table returns to Browse.
    void escapeCancelsAndNeverCloses() {
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QTest::keyClick(box(dialog, "EdEncontrar"), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(browsing(dialog));

        click(dialog, "BtIncluir");
        QTest::keyClick(box(dialog, "EdUsuario"), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(browsing(dialog));
        QCOMPARE(tablesOf(tabs).TbUsuarios.state(), db::Query::State::Browse);
    }

    // Under the program's own theme, as the operator sees the box.
    void passwordShowsAsterisks() {
        QFile theme(qEnvironmentVariable("QUOLLA_SOURCE_DIR") + "/platform/widgets/resources/auric.qss");
        QVERIFY(theme.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtIncluir");
        typeText(box(dialog, "EdSenha"), "abcd");
        const QString shownText = box(dialog, "EdSenha")->displayText();
        click(dialog, "BtCancelar");
        qApp->setStyleSheet(QString());
        QCOMPARE(shownText, QString("****"));
    }

    // Closing through the title bar while editing writes nothing and leaves no pending row.
    void closingWhileEditingDiscardsThePendingRow() {
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtIncluir");
        typeText(box(dialog, "EdUsuario"), "PENDENTE");
        dialog.close();
        QCOMPARE(tablesOf(tabs).TbUsuarios.state(), db::Query::State::Browse);
        QCOMPARE(storedRows(), QStringList());
    }

    void listLeavesOutTheLoggedInUser_data() {
        QTest::addColumn<int>("loggedId");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("nobody logged in") << 0 << QStringList{"ANA", "BRUNO", "CARLA"};
        QTest::newRow("BRUNO logged in") << 502 << QStringList{"ANA", "CARLA"};
    }
    // Users are inserted in descending ID order and listed by name. Logged-in ID 0 leaves nobody
    // out.
    void listLeavesOutTheLoggedInUser() {
        QFETCH(int, loggedId);
        QFETCH(QStringList, listed);
        addUser(503, "CARLA");
        addUser(502, "BRUNO");
        addUser(501, "ANA");
        UsuarioAtual.ID = loggedId;
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QCOMPARE(listedNames(dialog), listed);
    }

    void changeOnAnEmptyListDoesNothing_data() {
        QTest::addColumn<bool>("onlyTheLoggedInUser");
        QTest::newRow("no users at all") << false;
        QTest::newRow("only the logged-in user") << true;
    }
    // With no row to edit, BtAlterar must leave the dialog in browsing and the table in Browse.
    void changeOnAnEmptyListDoesNothing() {
        QFETCH(bool, onlyTheLoggedInUser);
        if (onlyTheLoggedInUser) {
            addUser(501, "ANA");
            UsuarioAtual.ID = 501;
        }
        TUsuarios dialog(tabs);
        QVERIFY(shown(dialog));
        QCOMPARE(listedRowCount(dialog), 0);

        click(dialog, "BtAlterar");
        QVERIFY(browsing(dialog));
        QCOMPARE(tablesOf(tabs).TbUsuarios.state(), db::Query::State::Browse);
    }

    // Loading on an unconnected TTabs shows its box from inside the constructor, so the
    // construction itself is the action given to messageShownBy. The dialog still opens in
    // browsing with an empty list.
    void failedLoadingIsShownAndTheDialogStillOpens() {
        TTabs unconnected;
        std::unique_ptr<TUsuarios> dialog;
        QVERIFY(!messageShownBy([&] { dialog = std::make_unique<TUsuarios>(unconnected); }).isEmpty());
        QVERIFY(shown(*dialog));
        QVERIFY(browsing(*dialog));
        QCOMPARE(listedRowCount(*dialog), 0);
    }
};

// QTEST_MAIN creates a QApplication, which the dialog's widgets need.
QTEST_MAIN(TestUsuarios)
#include "tst_usuarios.moc"
