/*
 * Tests that win1252::firstUnrepresentable reports the whole first character that Windows-1252
 * cannot hold, including both halves of a surrogate pair, and that win1252::encode succeeds
 * exactly when nothing is reported. Each data row pairs a text with the character expected back,
 * or an empty string when every character is representable.
 */
#include "platform/base/Win1252.h"

#include <QTest>

class TestWin1252 : public QObject {
    Q_OBJECT

private slots:
    void firstUnrepresentableNamesTheWholeCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refused");
        QTest::newRow("all representable") << QString::fromUtf8("Olá, € e “aspas”") << QString();
        QTest::newRow("outside Latin") << QString::fromUtf8("ok ł ok") << QString::fromUtf8("ł");
        QTest::newRow("emoji: a surrogate pair") << QString::fromUtf8("oi 😀 tudo") << QString::fromUtf8("😀");
        QTest::newRow("pair at the very end") << QString::fromUtf8("fim 𝄞") << QString::fromUtf8("𝄞");
        QTest::newRow("first of two") << QString::fromUtf8("𝄞ł") << QString::fromUtf8("𝄞");
        // A high surrogate with no low half after it is reported as that single code unit.
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD83D) << QString(QChar(0xD83D));
    }

    void firstUnrepresentableNamesTheWholeCharacter() {
        QFETCH(QString, text);
        QFETCH(QString, refused);
        const auto found = win1252::firstUnrepresentable(text);
        QCOMPARE(found.value_or(QString()), refused);
        // Ties the two functions together: encoding must fail whenever a character is refused.
        QCOMPARE(win1252::encode(text).has_value(), refused.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestWin1252)
#include "tst_win1252.moc"
