// Qt's own texts in Brazilian Portuguese (standard buttons, the font and colour dialogs, the text
// fields' context menus), the program's message boxes with them, and the main window's version
// stamp to the program file's own second.
#include "support/DbTestSupport.h"

#include "client/MessagesF.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/Translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace testsupport;

namespace {

// Qt's translation, installed once for the tests that need it.
void translated() {
    // A function-local static is initialised once, so the first caller installs the translation
    // and later calls do nothing; tests that never call it see Qt's English texts only while no
    // earlier test has installed it.
    static const bool installed = [] {
        installQtTranslation(*qApp);
        return true;
    }();
    Q_UNUSED(installed);
}

// Sorted so comparisons don't depend on the order in which a box lays out its buttons.
QStringList buttonTexts(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts << button->text();
    texts.sort();
    return texts;
}

// Collects a getter's result from every descendant of the given type through the member function
// pointer, e.g. &QGroupBox::title; order follows findChildren, so callers check with contains.
template <typename Widget> QStringList textsOf(const QWidget& parent, QString (Widget::*text)() const) {
    QStringList texts;
    for (const Widget* widget : parent.findChildren<Widget*>())
        texts << (widget->*text)();
    return texts;
}

// The entries of a context menu without their shortcuts.
QStringList entries(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        // Separators are skipped, and each entry keeps only the part before the first tab, which
        // separates its shortcut: "&Copiar\tCtrl+C" gives "&Copiar".
        if (!action->isSeparator())
            texts << action->text().section('\t', 0, 0);
    }
    return texts;
}

} // namespace

class TestPortuguese : public QObject {
    Q_OBJECT

private slots:
    // Runs before the translation is installed: the program goes on with Qt's English texts.
    void aMissingTranslationIsToldAndQtsTextsStay() {
        QTemporaryDir emptyFolder;
        // ignoreMessage also fails the test if this warning never appears; the empty folder makes
        // the lookup fail.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("qtbase_pt_BR was not found"));
        installQtTranslation(*qApp, emptyFolder.path());
        QMessageBox box(QMessageBox::Question, "Pergunta", "?", QMessageBox::Yes | QMessageBox::No);
        // Nothing was installed, so the standard text stays English.
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("&Yes"));
    }

    void standardButtonsSpeakPortuguese_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        // Mnemonics are part of the expected text: "&Sim" shows Sim with the S underlined.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Sim";
        QTest::newRow("No") << int(QMessageBox::No) << "&Não";
        QTest::newRow("Ok") << int(QMessageBox::Ok) << "OK";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Cancelar";
        QTest::newRow("Close") << int(QMessageBox::Close) << "Fechar";
    }
    void standardButtonsSpeakPortuguese() {
        QFETCH(int, button);
        QFETCH(QString, text);
        translated();
        // The same standard button is checked in both QMessageBox and QDialogButtonBox, each of
        // which creates its own button.
        QMessageBox box(QMessageBox::Question, "Pergunta", "?", QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
        QDialogButtonBox buttons{QDialogButtonBox::StandardButton(button)};
        QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
    }

    // The switch-user question and the launcher's question are Yes/No boxes like the one
    // above; these are the program's own message and error boxes.
    void theProgramsBoxesAnswerInPortuguese_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("message") << false;
        QTest::newRow("error") << true;
    }
    void theProgramsBoxesAnswerInPortuguese() {
        QFETCH(bool, error);
        translated();
        QStringList buttons;
        // Registered before the call because the box opens and waits inside it; the callback
        // records the buttons and accepts the box.
        answerNextBox([&buttons](QMessageBox* box) {
            buttons = buttonTexts(box->buttons());
            box->accept();
        });
        if (error)
            showApplicationError("Falhou");
        else
            showMessage("Digite o Usuário primeiro!");
        // Both kinds of box offer one OK button only.
        QCOMPARE(buttons, QStringList{"OK"});
    }

    void theFontDialogSpeaksPortuguese() {
        translated();
        QFontDialog dialog;
        // A native dialog would show the platform's own widgets, which findChildren could not
        // reach.
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        QCOMPARE(dialog.windowTitle(), QString("Selecionar fonte"));
        const QStringList labels = textsOf<QLabel>(dialog, &QLabel::text);
        for (const char* label : {"&Fonte", "Es&tilo da fonte", "&Tamanho"})
            QVERIFY2(labels.contains(label), qPrintable(labels.join(", ")));
        const QStringList groups = textsOf<QGroupBox>(dialog, &QGroupBox::title);
        QVERIFY2(groups.contains("Efeitos") && groups.contains("Amostra"), qPrintable(groups.join(", ")));
        // Cancel and OK, sorted, from the dialog's button box.
        QCOMPARE(buttonTexts(dialog.findChild<QDialogButtonBox*>()->buttons()),
                 QStringList({"Cancelar", "OK"}));
    }

    void theColourDialogSpeaksPortuguese() {
        translated();
        QColorDialog dialog;
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        QCOMPARE(dialog.windowTitle(), QString("Selecionar cor"));
        const QStringList labels = textsOf<QLabel>(dialog, &QLabel::text);
        for (const char* label :
             {"Cores &básicas", "&Cores personalizadas", "Ve&rmelho:", "&Verde:", "Az&ul:"})
            QVERIFY2(labels.contains(label), qPrintable(labels.join(", ")));
        // Checked with contains, since the dialog has other buttons besides these.
        const QStringList buttons = textsOf<QAbstractButton>(dialog, &QAbstractButton::text);
        for (const char* button : {"&Adicionar às cores personalizadas", "OK", "Cancelar"})
            QVERIFY2(buttons.contains(button), qPrintable(buttons.join(", ")));
    }

    void textFieldsContextMenusSpeakPortuguese() {
        translated();
        const QStringList expected{"&Desfazer", "&Refazer", "Recor&tar",      "&Copiar",
                                   "C&olar",    "Excluir",  "Selecionar tudo"};
        QLineEdit line("texto");
        line.selectAll();
        // createStandardContextMenu leaves ownership with the caller, hence the unique_ptr.
        const std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
        QCOMPARE(entries(*lineMenu), expected);

        QTextEdit text;
        text.setPlainText("texto");
        text.selectAll();
        const std::unique_ptr<QMenu> textMenu(text.createStandardContextMenu());
        QStringList textExpected = expected;
        // QTextEdit's paste entry puts its mnemonic on another letter than QLineEdit's; the other
        // entries match.
        textExpected[4] = "Co&lar";
        QCOMPARE(entries(*textMenu), textExpected);
    }

    // Brazilian, with integers shown as they always were, without group separators.
    void theLocaleIsBrazilian() {
        translated();
        QCOMPARE(QLocale().name(), QString("pt_BR"));
        // Without group separators, where the Brazilian default would print 1.234.567.
        QCOMPARE(QLocale().toString(1234567), QString("1234567"));
    }

    void theVersionTitleShowsTheFilesOwnSeconds_data() {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QString>("title");
        const QDate day(2024, 3, 5);
        // The title is day, month, two-digit year, an underscore, then hours, minutes and seconds,
        // each zero-padded to two digits.
        QTest::newRow("odd second") << QDateTime(day, QTime(9, 7, 3)) << "Ostrel Messenger v. 050324_090703";
        // Milliseconds are dropped, not rounded: 03.999 still gives 03.
        QTest::newRow("odd second with a fraction")
            << QDateTime(day, QTime(9, 7, 3, 999)) << "Ostrel Messenger v. 050324_090703";
        // An even second is shown as it is, with no rounding to a neighbouring value.
        QTest::newRow("even second") << QDateTime(day, QTime(14, 30, 58))
                                     << "Ostrel Messenger v. 050324_143058";
        // No carry into the next day or year: 23:59:59 stays 235959.
        QTest::newRow("last second of a year")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "Ostrel Messenger v. 311299_235959";
        // Hours of zero are padded as 00.
        QTest::newRow("midnight") << QDateTime(QDate(2030, 1, 9), QTime(0, 0, 1))
                                  << "Ostrel Messenger v. 090130_000001";
    }
    void theVersionTitleShowsTheFilesOwnSeconds() {
        QFETCH(QDateTime, modified);
        QFETCH(QString, title);
        QTemporaryDir folder;
        // An empty file; only its modification time matters to versionTitle.
        const QString path = folder.filePath("QuollaMessenger.exe");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Set while the file is open, before close.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(TMessages::versionTitle(path), title);
    }
};

QTEST_MAIN(TestPortuguese)
#include "tst_portuguese.moc"
