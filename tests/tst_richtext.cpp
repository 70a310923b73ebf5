#include "platform/richtext/RichText.h"

#include <QTest>
#include <QTextDocument>

class TestRichText : public QObject {
    Q_OBJECT

private slots:
    void plainTextOfSimpleDocument() {
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Ol\\'e1 {\\b mundo}\\par "
                               "Linha\\line dois\\par}";
        QCOMPARE(richtext::rtfToPlainText(rtf), QString::fromUtf8("Olá mundo\nLinha\ndois"));
    }

    void writerRoundTrip() {
        QTextDocument document;
        document.setPlainText(QString::fromUtf8("Olá {mundo}\\ €\nΩmega 😀"));
        const QByteArray rtf = richtext::writeRtf(document);
        QVERIFY(richtext::isRtf(rtf));
        QCOMPARE(richtext::rtfToPlainText(rtf), document.toPlainText());
    }
};

QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
