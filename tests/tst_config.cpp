// The parameters dialog and the header banner of the main window against the private
// server, driven as an operator would: typing, clicking and answering the boxes it opens.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"
#include "support/DialogTestSupport.h"

#include "client/ClientSettings.h"
#include "client/ConfigF.h"
#include "client/LoginF.h"
#include "client/MessagesF.h"
#include "common/PasswordDigest.h"
#include "platform/richtext/RichText.h"
#include "platform/widgets/FadingText.h"
#include "platform/widgets/Marquee.h"
#include "platform/widgets/WavingCaption.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace testsupport;

namespace {

// Column order is what storedRows selects and what storedColumn indexes by position, so index 0 is
// ID, 1 is NOME, and indexOf("MSGCAB_TIPO") gives 5; a column added here must also exist in
// TBPARGLOBAIS.
const QStringList parameterColumns = {"ID",        "NOME",         "MSGCAB_BLOB",  "MSGCAB",
                                      "MSGCAB_EX", "MSGCAB_TIPO",  "CORCABECALHO", "CORCAMPOATUAL",
                                      "SMTP",      "SMTP_TLS",     "SMTP_PORTA",   "SMTP_SSL",
                                      "SMTP_AUT",  "SMTP_USUARIO", "SMTP_SENHA"};

// What WordPad writes for "Atenção: reunião às 10h" on two lines; stored by another editor.
const QString wordPadMessage =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 "
    "Calibri;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang22 Aten\\'e7\\'e3o:\\par\r\n"
    "reuni\\'e3o \\'e0s 10h\\par\r\n}\r\n";

// Computed once so the same digest goes into ANA's user row and into the settings file, and the
// two always match.
const QString anaDigest = passwordDigest("segredo");

// Each helper finds its control by object name, so a renamed control in the dialog has to be
// renamed here too.
QLineEdit* nameBox(QWidget& dialog) {
    return control<QLineEdit>(dialog, "EdNome");
}

QComboBox* effectChoice(QWidget& dialog) {
    return control<QComboBox>(dialog, "CbMsgCabTipo");
}

QTextEdit* messageBox(QWidget& dialog) {
    return control<QTextEdit>(dialog, "EdMsgCab");
}

// All five conditions must hold: data panel, Salvar and Cancelar on, Alterar and Fechar off; a
// dialog left half switched satisfies neither this nor browsing.
bool editing(QWidget& dialog) {
    return control<QFrame>(dialog, "PnDados")->isEnabled() &&
           control<QPushButton>(dialog, "BtSalvar")->isEnabled() &&
           control<QPushButton>(dialog, "BtCancelar")->isEnabled() &&
           !control<QPushButton>(dialog, "BtAlterar")->isEnabled() &&
           !control<QPushButton>(dialog, "BtFechar")->isEnabled();
}

// Exact mirror of editing, so the two can never both be true.
bool browsing(QWidget& dialog) {
    return !control<QFrame>(dialog, "PnDados")->isEnabled() &&
           !control<QPushButton>(dialog, "BtSalvar")->isEnabled() &&
           !control<QPushButton>(dialog, "BtCancelar")->isEnabled() &&
           control<QPushButton>(dialog, "BtAlterar")->isEnabled() &&
           control<QPushButton>(dialog, "BtFechar")->isEnabled();
}

// Runs the action and presses OK on the message box it shows; gives the box's text.
QString messageShownBy(const std::function<void()>& action) {
    QString text;
    // The handler is registered before the action because the action blocks inside the box; text
    // is captured by reference and stays empty when no box opens.
    answerNextBox([&text](QMessageBox* box) {
        text = box->text();
        pressButton(box, "OK");
    });
    action();
    return text;
}

void chooseEffect(QWidget& dialog, const QString& caption) {
    QComboBox* choice = effectChoice(dialog);
    // findText gives -1 for a caption the list lacks, and setCurrentIndex(-1) clears the choice,
    // so a misspelled caption leaves no effect chosen rather than failing here.
    choice->setCurrentIndex(choice->findText(caption));
}

void writeSettings(const QString& user, const QString& digest) {
    // Truncate drops whatever an earlier test wrote, so only these keys remain.
    QFile file(clientsettings::filePath());
    // On failure QVERIFY records it and returns from this helper only; the calling test carries
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // arg(user, digest) fills %1 and %2, and the second arg fills %3, the lowest placeholder left,
    // with the test server's port.
    file.write(QString("[Login]\nUser=%1\nPsd=%2\n[Server]\nHost=127.0.0.1\nPort=%3\n")
                   .arg(user, digest)
                   .arg(serverPort())
                   .toUtf8());
}

QWidget* strip(TMessages& window, const QString& name) {
    return control<QWidget>(window, qPrintable(name));
}

bool running(TMessages& window, const QString& name) {
    // Any name other than AnRo or AnEs is read as the AnBa caption.
    if (name == "AnRo")
        return control<Marquee>(window, "AnRo")->isRunning();
    if (name == "AnEs")
        return control<FadingText>(window, "AnEs")->isRunning();
    return control<WavingCaption>(window, "AnBa")->isRunning();
}

// The strip that shows the banner, empty when none does; two shown at once is a failure.
QString shownStrip(TMessages& window) {
    QStringList shown;
    // A strip counts as shown when not hidden or while its animation runs, so a hidden strip still
    // animating is caught too; the fixed order means two at once read as, for example,
    // "AnBa+AnRo", which matches no single expected name.
    for (const QString name : {"AnBa", "AnEs", "AnRo"}) {
        if (!strip(window, name)->isHidden() || running(window, name))
            shown << name;
    }
    return shown.join('+');
}

// Answers the parameters dialog that the action opens: the callback drives it, then "Fechar".
bool configDialogShownBy(const std::function<void()>& action, const std::function<void(TConfig&)>& drive) {
    bool opened = false;
    // Any other modal is closed and false returned, so the test fails instead of hanging on an
    // unexpected window.
    answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TConfig*>(modal);
        opened = dialog != nullptr;
        if (!dialog) {
            modal->close();
            return;
        }
        drive(*dialog);
        // Pressing Fechar ends the dialog's modal run, which lets the action return.
        click(*dialog, "BtFechar");
    });
    action();
    return opened;
}

} // namespace

// QTest runs initTestCase once, then init before each test slot (and before each data row), then
// cleanupTestCase at the end.
class TestConfig : public QObject {
    Q_OBJECT

private:
    // The test's own connection; each main window opens and closes one of its own.
    TTabs tabs;

    // Inserts a parameters row; columns not given stay null.
    void insertParameters(const QVariantMap& values) {
        // Cleared first so parameters left by an earlier statement on TbAux1 are not bound into
        // this insert.
        tablesOf(tabs).TbAux1.clearParams();
        QStringList names;
        // Names and parameters are built in the same pass over the map, so the column list and the
        // placeholders line up; {"ID",3},{"NOME","X"} gives "(ID, NOME)" and "Values (:ID,
        // :NOME)".
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            tablesOf(tabs).TbAux1.setParam(it.key(), it.value());
        }
        tablesOf(tabs).TbAux1.sql = {"Insert Into TBPARGLOBAIS (" + names.join(", ") + ")",
                                     "Values (:" + names.join(", :") + ")"};
        tablesOf(tabs).TbAux1.execSql();
        // Committed so the row reaches the dialog and the separate connection of each main window.
        tablesOf(tabs).TrTbAux1.commit();
        tablesOf(tabs).TbAux1.clearParams();
    }

    // Every client column of every row, in ID order, nulls shown as "<null>".
    QList<QStringList> storedRows() {
        // Selects the columns in parameterColumns order, ordered by ID, so rows compare position
        // by position.
        tablesOf(tabs).TbAux1.sql = {"Select " + parameterColumns.join(", ") +
                                     " From TBPARGLOBAIS Order By ID"};
        tablesOf(tabs).TbAux1.open();
        QList<QStringList> rows;
        for (const db::Row& row : tablesOf(tabs).TbAux1.allRows()) {
            QStringList values;
            for (const QVariant& value : row)
                values << (value.isNull() ? QString("<null>") : value.toString());
            rows << values;
        }
        // Commit closes the read transaction before the dialog writes again.
        tablesOf(tabs).TrTbAux1.commit();
        return rows;
    }

    QString storedColumn(const QString& column, int row = 0) {
        const QList<QStringList> rows = storedRows();
        // A row past the end gives an empty string; the column must be one of parameterColumns.
        return row < rows.size() ? rows[row][parameterColumns.indexOf(column)] : QString();
    }

    int lastUserIdDrawn() {
        // GEN_ID with step 0 reads the generator's current value without advancing it, so a test
        // can see whether the dialog drew a number.
        tablesOf(tabs).TbAux1.sql = {"Select GEN_ID(GN_TBUSUARIOS_ID, 0) ID From RDB$DATABASE"};
        tablesOf(tabs).TbAux1.open();
        const int id = tablesOf(tabs).TbAux1.asInteger("ID");
        tablesOf(tabs).TrTbAux1.commit();
        return id;
    }

    // A row with a value in every client column, as an older program version may leave it.
    void insertFullRow(int id, const QString& message, const QString& effect) {
        // The effect is stored as given, so tests can place lower-case or unknown keys.
        insertParameters({{"ID", id},
                          {"NOME", "QUOLLA LTDA"},
                          {"MSGCAB_BLOB", message},
                          {"MSGCAB", "antigo"},
                          {"MSGCAB_EX", "S"},
                          {"MSGCAB_TIPO", effect},
                          {"CORCABECALHO", 255},
                          {"CORCAMPOATUAL", 65280},
                          {"SMTP", "smtp.quolla.invalid"},
                          {"SMTP_TLS", "TLSv1.2"},
                          {"SMTP_PORTA", 587},
                          {"SMTP_SSL", "N"},
                          {"SMTP_AUT", "S"},
                          {"SMTP_USUARIO", "avisos"},
                          {"SMTP_SENHA", "x1"}});
    }

    void setBanner(const QString& effect, const QString& message) {
        // Every row is removed first so the window reads only this one; columns not given stay
        // null.
        execute({"Delete From TBPARGLOBAIS"});
        insertParameters({{"ID", 3}, {"NOME", "QUOLLA"}, {"MSGCAB_TIPO", effect}, {"MSGCAB_BLOB", message}});
    }

    // ANA, an administrator, logs in automatically; BIA is a plain user.
    void addUsers() {
        // No column list, so the values follow the table's own column order.
        execute({QString("Insert Into TBUSUARIOS Values (1, 'ANA', '%1', 1, 'A')").arg(anaDigest),
                 QString("Insert Into TBUSUARIOS Values (2, 'BIA', '%1', 1, 'U')").arg(passwordDigest("x"))});
        // The settings file names ANA with her digest, which is what the window's automatic login
        // reads.
        writeSettings("ANA", anaDigest);
    }

    static bool shown(QDialog& dialog) {
        // Waits until the dialog is the active window, so the focus checks that follow mean
        // something; false on timeout.
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog);
    }

private slots:
    void initTestCase() {
        // A write the server refuses, for the failure path of the dialog.
        execute({"Create Exception E_NOME_RECUSADO 'Nome recusado pelo servidor'",
                 "Create Trigger TBPARGLOBAIS_RECUSA For TBPARGLOBAIS Before Insert Or Update As "
                 "Begin If (New.NOME = 'RECUSADA') Then Exception E_NOME_RECUSADO; End"});
        connectTabs(tabs);
    }

    void cleanupTestCase() {
        // The test's connection is closed before the trigger and exception are dropped; the
        // settings file left by addUsers is removed last.
        tablesOf(tabs).ConQuolla.close();
        execute({"Drop Trigger TBPARGLOBAIS_RECUSA", "Drop Exception E_NOME_RECUSADO"});
        QFile::remove(clientsettings::filePath());
    }

    void init() {
        // Every test starts with empty tables, no current user and no exit mode, whatever the
        // previous one left.
        clearTables();
        UsuarioAtual = TUsuarioAtual{};
        ModoSaida.clear();
    }

    // ---- The parameters dialog ----

    void emptyTableStartsANewRowNumberedByTheUsersGenerator() {
        // With no row the dialog opens in browse with empty fields and no effect chosen (index
        // -1).
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        QVERIFY(browsing(dialog));
        QVERIFY(nameBox(dialog)->text().isEmpty());
        QCOMPARE(effectChoice(dialog)->currentIndex(), -1);
        QVERIFY(messageBox(dialog)->toPlainText().isEmpty());

        // Alterar on an empty table starts a new row; the generator is read right after, since
        // Alterar is what draws the number later stored as ID.
        click(dialog, "BtAlterar");
        QVERIFY(editing(dialog));
        QCOMPARE(focusName(dialog), QString("EdNome"));
        const int drawn = lastUserIdDrawn();
        // No effect yet: the message box waits for one.
        QVERIFY(!messageBox(dialog)->isEnabled());

        // Typed in lower case, shown in upper case: the name box converts what it receives.
        typeText(nameBox(dialog), "quolla ltda");
        QCOMPARE(nameBox(dialog)->text(), QString("QUOLLA LTDA"));
        // Enter in the name moves focus to the effect choice rather than saving.
        QTest::keyClick(nameBox(dialog), Qt::Key_Return);
        QCOMPARE(focusName(dialog), QString("CbMsgCabTipo"));
        click(dialog, "BtSalvar");

        QVERIFY(browsing(dialog));
        QCOMPARE(focusName(dialog), QString("BtFechar"));
        const QList<QStringList> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], QString::number(drawn));
        QCOMPARE(rows[0][1], QString("QUOLLA LTDA"));
        // An empty effect is accepted and stored as such; the untouched message stays null.
        QCOMPARE(rows[0][parameterColumns.indexOf("MSGCAB_TIPO")], QString("<null>"));
        QCOMPARE(rows[0][parameterColumns.indexOf("MSGCAB_BLOB")], QString("<null>"));
        QCOMPARE(nameBox(dialog)->text(), QString("QUOLLA LTDA"));
    }

    void anEmptyNameIsRefusedAndTheRowStaysInEdit() {
        // The row gets ID 5 and a value in every column; the snapshot proves the refused save
        // wrote nothing.
        insertFullRow(5, "Bom dia", "RE");
        const QList<QStringList> before = storedRows();
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        retype(nameBox(dialog), "");
        // Clicking into the message moves focus away from the name, so the later focus check shows
        // the dialog moved it back.
        QTest::mouseClick(messageBox(dialog)->viewport(), Qt::LeftButton);
        const QString message = messageShownBy([&] { click(dialog, "BtSalvar"); });
        QCOMPARE(message, QString("Digite o Nome da Empresa primeiro!"));
        QVERIFY(editing(dialog));
        QCOMPARE(focusName(dialog), QString("EdNome"));
        QCOMPARE(storedRows(), before);
    }

    // A save that leaves the message box alone writes back every column as it was read,
    // the message byte for byte, whether plain text or an RTF document of another editor.
    void untouchedColumnsAreWrittenBackAsRead_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownText");
        // Each row gives the stored message and what the box must show; the trimmed comparison
        // absorbs trailing line breaks.
        QTest::newRow("plain text with line breaks and accents")
            << QString("Atenção:\r\nreunião às 10h\r\n") << QString("Atenção:\nreunião às 10h\n");
        QTest::newRow("RTF of another editor") << wordPadMessage << QString("Atenção:\nreunião às 10h");
        // Braces and backslashes without an RTF header are shown as they are, as plain text.
        QTest::newRow("braces that are no RTF")
            << QString("{rtf} \\par {\\b x}") << QString("{rtf} \\par {\\b x}");
    }
    void untouchedColumnsAreWrittenBackAsRead() {
        QFETCH(QString, message);
        QFETCH(QString, shownText);
        insertFullRow(7, message, "ES");
        // Snapshot taken before the dialog opens; only NOME is changed at the end, so every other
        // column, the SMTP ones included, must come back unchanged.
        QList<QStringList> expected = storedRows();
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        QCOMPARE(messageBox(dialog)->toPlainText().trimmed(), shownText.trimmed());
        // The stored key ES is shown by its caption.
        QCOMPARE(effectChoice(dialog)->currentText(), QString("ESMAECENDO"));

        click(dialog, "BtAlterar");
        QVERIFY(messageBox(dialog)->isEnabled());
        retype(nameBox(dialog), "outra empresa");
        click(dialog, "BtSalvar");

        QVERIFY(browsing(dialog));
        expected[0][1] = "OUTRA EMPRESA";
        QCOMPARE(storedRows(), expected);
    }

    // A screen reader hears the effect list by its label, the chosen effect as its value, and
    // finds the effects in the list that drops down.
    void theEffectChoiceIsKnownByItsLabel() {
        // Row stored with key ES, so the choice starts with a caption to report.
        insertFullRow(7, "Bom dia", "ES");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        QComboBox* choice = effectChoice(dialog);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(choice);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        // The name comes from the label, not from the items, and stays the same after a new choice
        // while the value follows it.
        QCOMPARE(accessible->text(QAccessible::Name), QString("Efeito"));
        QCOMPARE(accessible->text(QAccessible::Value), QString("ESMAECENDO"));
        chooseEffect(dialog, "BANDEIRA AO VENTO");
        QCOMPARE(accessible->text(QAccessible::Name), QString("Efeito"));
        QCOMPARE(accessible->text(QAccessible::Value), QString("BANDEIRA AO VENTO"));
        // One accessible child, the popup list, linked both ways: the list's parent is the combo
        // box.
        QCOMPARE(accessible->childCount(), 1);
        QAccessibleInterface* list = accessible->child(0);
        QVERIFY(list);
        QCOMPARE(list->object(), choice->view());
        QCOMPARE(accessible->indexOfChild(list), 0);
        QCOMPARE(list->parent()->object(), choice);
    }

    void aChangedMessageIsStoredAsRtf() {
        // Key RE enables the message box once Alterar is pressed.
        insertFullRow(7, "antes", "RE");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        QTextEdit* box = messageBox(dialog);
        // Select-all then Delete empties the box through the keyboard, so the document counts as
        // changed.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // Enter starts a new line in the message; a character Windows-1252 lacks survives too.
        typeText(box, "Preço € 10");
        QTest::keyClick(box, Qt::Key_Return);
        typeText(box, "Ωmega");
        click(dialog, "BtSalvar");
        QVERIFY(browsing(dialog));

        const QString stored = storedColumn("MSGCAB_BLOB");
        // A changed message is stored as RTF, unlike the untouched case, which writes plain text
        // back as it was.
        QVERIFY2(stored.startsWith("{\\rtf"), qPrintable(stored));
        // toLatin1 keeps the stored bytes only while the RTF holds its non-ASCII characters as
        // escapes, which this comparison relies on.
        QCOMPARE(richtext::rtfToPlainText(stored.toLatin1()).trimmed(), QString("Preço € 10\nΩmega"));
        QCOMPARE(storedColumn("MSGCAB_TIPO"), QString("RE"));

        // A fresh dialog reads the row back and must show the same two lines.
        TConfig again(tabs);
        QCOMPARE(messageBox(again)->toPlainText(), QString("Preço € 10\nΩmega"));
    }

    void theMessageBoxFollowsTheEffectOnlyWhileEditing() {
        insertFullRow(7, "texto guardado", "RE");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        QTextEdit* box = messageBox(dialog);
        QVERIFY(box->isEnabled());
        // DE disables the message but keeps its text, so switching back offers it again.
        chooseEffect(dialog, "DESATIVADO");
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->toPlainText(), QString("texto guardado"));
        chooseEffect(dialog, "BANDEIRA AO VENTO");
        QVERIFY(box->isEnabled());
        // Enter in the choice moves on, here into the message box.
        effectChoice(dialog)->setFocus();
        QTest::keyClick(effectChoice(dialog), Qt::Key_Return);
        QCOMPARE(focusName(dialog), QString("EdMsgCab"));
        chooseEffect(dialog, "DESATIVADO");
        click(dialog, "BtSalvar");
        // DE is saved, and the message, never edited, is written back as its original plain text.
        QCOMPARE(storedColumn("MSGCAB_TIPO"), QString("DE"));
        QCOMPARE(storedColumn("MSGCAB_BLOB"), QString("texto guardado"));

        // In the browse state the choice changes nothing; the rule runs again at "Alterar".
        chooseEffect(dialog, "ROTATIVO P/ CIMA");
        QVERIFY(!box->isEnabled());
        click(dialog, "BtAlterar");
        QVERIFY(box->isEnabled());
    }

    void anEffectKeyTheChoiceDoesNotKnowIsKept() {
        // A lower-case key matches no caption, so the choice shows nothing and the message box
        // stays off while editing.
        insertFullRow(7, "x", "re");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        QCOMPARE(effectChoice(dialog)->currentIndex(), -1);
        click(dialog, "BtAlterar");
        QVERIFY(!messageBox(dialog)->isEnabled());
        click(dialog, "BtSalvar");
        // The choice was never touched, so the unknown key is written back unchanged.
        QCOMPARE(storedColumn("MSGCAB_TIPO"), QString("re"));
    }

    void cancelAndEscapeDiscardTheChanges_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelAndEscapeDiscardTheChanges() {
        QFETCH(bool, escape);
        // RC is stored; cancelling must bring back its caption and the original message.
        insertFullRow(7, "mensagem", "RC");
        const QList<QStringList> before = storedRows();
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        retype(nameBox(dialog), "mudado");
        chooseEffect(dialog, "ESMAECENDO");
        messageBox(dialog)->setPlainText("outra");
        if (escape)
            QTest::keyClick(nameBox(dialog), Qt::Key_Escape);
        else
            click(dialog, "BtCancelar");
        // Esc while editing only cancels the edit; the dialog stays open in browse.
        QVERIFY(dialog.isVisible());
        QVERIFY(browsing(dialog));
        // The fields are reloaded from the stored row, not just kept as typed.
        QCOMPARE(nameBox(dialog)->text(), QString("QUOLLA LTDA"));
        QCOMPARE(effectChoice(dialog)->currentText(), QString("ROTATIVO P/ CIMA"));
        QCOMPARE(messageBox(dialog)->toPlainText(), QString("mensagem"));
        QCOMPARE(storedRows(), before);
        // In the browse state Esc has nothing to cancel and leaves the dialog open.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }

    void cancellingANewRowLeavesTheTableEmptyAndTheNumberUsed() {
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        // Read before Alterar: if the generator stands at 12, Alterar draws 13, and after Cancelar
        // it still reads 13 with no row written.
        const int before = lastUserIdDrawn();
        click(dialog, "BtAlterar");
        typeText(nameBox(dialog), "nova");
        click(dialog, "BtCancelar");
        QVERIFY(browsing(dialog));
        QVERIFY(nameBox(dialog)->text().isEmpty());
        QVERIFY(storedRows().isEmpty());
        QCOMPARE(lastUserIdDrawn(), before + 1);
    }

    void closingThroughTheTitleBarWhileEditingWritesNothing() {
        // Key BA is stored; the snapshot must survive a close in the middle of an edit.
        insertFullRow(7, "mensagem", "BA");
        const QList<QStringList> before = storedRows();
        {
            TConfig dialog(tabs);
            QVERIFY(shown(dialog));
            click(dialog, "BtAlterar");
            retype(nameBox(dialog), "nao gravar");
            // close() returning true means the close was accepted, not refused while editing.
            QVERIFY(dialog.close());
        }
        QCOMPARE(storedRows(), before);
        // A new dialog opens in browse with the stored name, not the one typed.
        TConfig again(tabs);
        QVERIFY(browsing(again));
        QCOMPARE(nameBox(again)->text(), QString("QUOLLA LTDA"));
    }

    // The server or the character set refuses the write: the error is shown and the operator
    // keeps the values typed, to correct them and save again or to cancel.
    void aFailedWriteKeepsTheEditAndTheValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // The server's trigger refuses this name; the test checks that the shown message contains
        // the exception text.
        QTest::newRow("refused by the server") << "RECUSADA"
                                               << "Nome recusado pelo servidor";
        // Ω is outside Windows-1252, so the write fails on the character set before it is stored.
        QTest::newRow("outside Windows-1252") << "EMPRESA Ω"
                                              << "O texto contém o caractere \"Ω\"";
    }
    void aFailedWriteKeepsTheEditAndTheValues() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        insertFullRow(7, "mensagem", "RE");
        const QList<QStringList> before = storedRows();
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        retype(nameBox(dialog), name);
        chooseEffect(dialog, "ESMAECENDO");
        // The error box is answered with OK; its text is kept to check.
        const QString shownError = messageShownBy([&] { click(dialog, "BtSalvar"); });
        QVERIFY2(shownError.contains(error), qPrintable(shownError));
        QVERIFY(editing(dialog));
        QCOMPARE(nameBox(dialog)->text(), name);
        QCOMPARE(effectChoice(dialog)->currentText(), QString("ESMAECENDO"));
        QCOMPARE(storedRows(), before);

        // After correcting the name the same edit saves, and the effect chosen before the failure
        // is stored as ES.
        retype(nameBox(dialog), "CORRIGIDA");
        click(dialog, "BtSalvar");
        QVERIFY(browsing(dialog));
        QCOMPARE(storedColumn("NOME"), QString("CORRIGIDA"));
        QCOMPARE(storedColumn("MSGCAB_TIPO"), QString("ES"));
    }

    void theDialogEditsTheRowWithTheLowestId() {
        // Inserted with the higher ID first, so insertion order cannot be what picks the row.
        insertFullRow(9, "nove", "RE");
        insertFullRow(4, "quatro", "RC");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        // Shown message comes from ID 4, the lowest.
        QCOMPARE(messageBox(dialog)->toPlainText(), QString("quatro"));
        click(dialog, "BtAlterar");
        retype(nameBox(dialog), "menor");
        click(dialog, "BtSalvar");
        // storedRows orders by ID, so index 0 is ID 4, now renamed, and index 1 is ID 9,
        // untouched.
        QCOMPARE(storedColumn("NOME", 0), QString("MENOR"));
        QCOMPARE(storedColumn("NOME", 1), QString("QUOLLA LTDA"));
    }

    void formatFontAppliesTheChosenFontToTheSelection() {
        insertFullRow(7, "normal negrito", "RE");
        TConfig dialog(tabs);
        QVERIFY(shown(dialog));
        click(dialog, "BtAlterar");
        QTextEdit* box = messageBox(dialog);

        // Cancelled: nothing changes.
        answerNextModal([](QWidget* modal) { modal->close(); });
        click(dialog, "Office97Button1");
        QVERIFY(!box->document()->isModified());

        QTextCursor cursor = box->textCursor();
        // In "normal negrito", positions 7 to 14 select "negrito": "normal" is 0 to 5, the space
        // is 6.
        cursor.setPosition(7);
        cursor.setPosition(14, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        QFont chosen("DejaVu Serif");
        chosen.setPointSize(20);
        chosen.setBold(true);
        QString dialogName;
        // The font dialog is accepted with the chosen font; its object name is checked too.
        answerNextModal([&](QWidget* modal) {
            dialogName = modal->objectName();
            auto* fonts = qobject_cast<QFontDialog*>(modal);
            fonts->setCurrentFont(chosen);
            fonts->accept();
        });
        click(dialog, "Office97Button1");
        QCOMPARE(dialogName, QString("FontDialog1"));
        // After the font dialog, focus goes back to the message box.
        QCOMPARE(focusName(dialog), QString("EdMsgCab"));

        // Positions 0 to 6 select "normal", which gets the colour.
        cursor.setPosition(0);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        answerNextModal([](QWidget* modal) {
            auto* colours = qobject_cast<QColorDialog*>(modal);
            colours->setCurrentColor(QColor(192, 0, 0));
            colours->accept();
        });
        click(dialog, "BtCorFonte");
        click(dialog, "BtSalvar");

        QTextDocument stored;
        // The stored RTF is read into a fresh document to check the formats that survived the
        // save.
        richtext::readRtf(storedColumn("MSGCAB_BLOB").toLatin1(), stored);
        QTextCursor probe(&stored);
        // The format at position 3 is that of the character before it, "r" in "normal": not bold,
        // red.
        probe.setPosition(3);
        QVERIFY(!probe.charFormat().font().bold());
        QCOMPARE(probe.charFormat().foreground().color(), QColor(192, 0, 0));
        // Position 10 reads "g" in "negrito": bold, 20 points and the chosen family.
        probe.setPosition(10);
        QVERIFY(probe.charFormat().font().bold());
        QCOMPARE(probe.charFormat().fontPointSize(), 20.0);
        QCOMPARE(probe.charFormat().fontFamilies().toStringList().value(0), QString("DejaVu Serif"));
    }

    // ---- The header banner of the main window ----

    void theBannerFollowsTheStoredEffect_data() {
        // row says whether a parameters row exists; strip is the expected strip, empty for none;
        // lines are the lines the fading strip holds; text is what the strip shows or reports to a
        // screen reader.
        QTest::addColumn<bool>("row");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        const QStringList none;
        QTest::newRow("DE") << true << "DE"
                            << "Bom dia"
                            << "" << none << "";
        // Markup in a plain message does not reach the marquee's description.
        QTest::newRow("RE") << true << "RE"
                            << "Bom <b>dia</b>"
                            << "AnRo" << none << "Bom dia";
        QTest::newRow("RC") << true << "RC"
                            << "Bom dia"
                            << "AnRo" << none << "Bom dia";
        QTest::newRow("RE, RTF") << true << "RE" << wordPadMessage << "AnRo" << none
                                 << "Atenção:\nreunião às 10h";
        // A single line is held as the line, an empty line and the line again.
        QTest::newRow("ES, one line") << true << "ES"
                                      << "Bom dia"
                                      << "AnEs" << QStringList{"Bom dia", "", "Bom dia"} << "Bom dia";
        // A trailing break adds no line.
        QTest::newRow("ES, one line and its break")
            << true << "ES"
            << "Bom dia\r\n"
            << "AnEs" << QStringList{"Bom dia", "", "Bom dia"} << "Bom dia";
        // CRLF and LF both split lines.
        QTest::newRow("ES, several lines") << true << "ES"
                                           << "Um\r\nDois\nTrês"
                                           << "AnEs" << QStringList{"Um", "Dois", "Três"} << "Um\nDois\nTrês";
        QTest::newRow("ES, RTF paragraphs")
            << true << "ES" << wordPadMessage << "AnEs" << QStringList{"Atenção:", "reunião às 10h"}
            << "Atenção:\nreunião às 10h";
        // An empty message still uses the fading strip, with no lines.
        QTest::newRow("ES, empty message") << true << "ES"
                                           << ""
                                           << "AnEs" << QStringList{} << "";
        QTest::newRow("BA") << true << "BA"
                            << "Bandeira"
                            << "AnBa" << none << "Bandeira";
        QTest::newRow("BA, RTF") << true << "BA"
                                 << "{\\rtf1\\ansi {\\b Ol\\'e1}\\par}"
                                 << "AnBa" << none << "Olá";
        QTest::newRow("BA, empty message") << true << "BA"
                                           << ""
                                           << "AnBa" << none << "";
        // Unlike the dialog, which keeps such keys, the banner shows nothing for a lower-case,
        // unknown or empty key, or without a row.
        QTest::newRow("lower case") << true << "re"
                                    << "Bom dia"
                                    << "" << none << "";
        QTest::newRow("unknown key") << true << "XX"
                                     << "Bom dia"
                                     << "" << none << "";
        QTest::newRow("no effect") << true << ""
                                   << "Bom dia"
                                   << "" << none << "";
        QTest::newRow("no row") << false << ""
                                << ""
                                << "" << none << "";
    }
    void theBannerFollowsTheStoredEffect() {
        QFETCH(bool, row);
        QFETCH(QString, effect);
        QFETCH(QString, message);
        QFETCH(QString, strip);
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        // ANA's login in the settings file lets the window log in without a prompt.
        addUsers();
        if (row)
            setBanner(effect, message);
        // The window gets its own connection, apart from the test's.
        TTabs windowTabs;
        TMessages window(windowTabs);
        // Checked without showing the window, so hidden state and running animations must already
        // be set when it is built.
        QCOMPARE(shownStrip(window), strip);
        if (strip == "AnEs") {
            auto* fading = control<FadingText>(window, "AnEs");
            QCOMPARE(fading->lines(), lines);
            // A screen reader hears the message once, not the lines repeated for the effect.
            QCOMPARE(fading->accessibleDescription(), text);
        }
        if (strip == "AnBa")
            QCOMPARE(control<WavingCaption>(window, "AnBa")->text().trimmed(), text);
        if (strip == "AnRo") {
            auto* marquee = control<Marquee>(window, "AnRo");
            // RC turns the marquee vertical; RE scrolls it horizontally.
            QCOMPARE(marquee->direction(),
                     effect == "RC" ? Marquee::Direction::Vertical : Marquee::Direction::Horizontal);
            QCOMPARE(marquee->accessibleDescription().trimmed(), text);
        }
    }

    void switchingFromReToRcInTheDialogTurnsTheMarquee() {
        addUsers();
        setBanner("RE", "Rolando");
        TTabs windowTabs;
        TMessages window(windowTabs);
        // Shown and active so the focus check at the end means something.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* marquee = control<Marquee>(window, "AnRo");
        QCOMPARE(marquee->direction(), Marquee::Direction::Horizontal);
        // The dialog is opened through the window's button, switched to RC and saved.
        QVERIFY(configDialogShownBy(
            [&] { QTest::mouseClick(control<QPushButton>(window, "BtConfiguracoes"), Qt::LeftButton); },
            [](TConfig& dialog) {
                click(dialog, "BtAlterar");
                chooseEffect(dialog, "ROTATIVO P/ CIMA");
                click(dialog, "BtSalvar");
            }));
        QCOMPARE(shownStrip(window), QString("AnRo"));
        // The same marquee object turns vertical; it is not replaced.
        QCOMPARE(marquee->direction(), Marquee::Direction::Vertical);
        QCOMPARE(window.focusWidget()->objectName(), QString("EdMsg"));
    }

    // The banner is rebuilt from the stored row after every close of the dialog, saved or not,
    // and only then: a user switch leaves it as it was.
    void theBannerIsRebuiltAfterTheDialogOnly() {
        addUsers();
        setBanner("RE", "Rolando");
        TTabs windowTabs;
        TMessages window(windowTabs);
        // The row changes after the window is built, so a rebuild would show BA; the window must
        // keep RE until the dialog closes.
        setBanner("BA", "Bandeira");

        // The login dialog opens only after the confirmation is answered, so its handler is
        // registered inside the box handler.
        answerNextBox([](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            answerNextModal([](QWidget* modal) {
                QTest::keyClicks(modal->findChild<QLineEdit*>("EdUsuario"), "BIA");
                QTest::keyClicks(modal->findChild<QLineEdit*>("EdSenha"), "x");
                modal->findChild<QPushButton*>("BtEntrar")->click();
            });
        });
        // Switching user logs BIA in, yet the banner stays as built.
        window.rocarUsurio1Click();
        QCOMPARE(UsuarioAtual.USUARIO, QString("BIA"));
        QCOMPARE(shownStrip(window), QString("AnRo"));

        // Everybody reaches the dialog through the menu; closing it unsaved still rebuilds.
        QAction* entry = nullptr;
        // The menu entry is found by its text; a later match replaces an earlier one.
        for (QAction* action : window.menuBar()->findChildren<QAction*>())
            if (action->text() == "Configurações...")
                entry = action;
        QVERIFY(entry);
        // Closed with nothing done and nothing saved, and still the banner is rebuilt from the
        // stored row.
        QVERIFY(configDialogShownBy([&] { entry->trigger(); }, [](TConfig&) {}));
        QCOMPARE(shownStrip(window), QString("AnBa"));
        QCOMPARE(control<WavingCaption>(window, "AnBa")->text(), QString("Bandeira"));
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because
// Q_OBJECT is declared in this file.
QTEST_MAIN(TestConfig)
#include "tst_config.moc"
