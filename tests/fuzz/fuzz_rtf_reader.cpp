// libFuzzer target of the RTF reader. Every input is read as an RTF document (given the RTF
// prefix when it lacks one) by all the reading functions; besides crashes, hangs and memory
// faults it checks that the functions agree on the text and that our writer keeps it.
#include "platform/richtext/RichText.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

namespace {

QString documentText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

void check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "fuzz_rtf_reader: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!richtext::isRtf(input))
        input.prepend("{\\rtf1 ");

    const QString text = richtext::rtfToPlainText(input);
    const QString html = richtext::rtfToLightHtml(input);
    check(!html.contains(QStringLiteral("<html")), "light HTML holds a document");

    QTextDocument document;
    richtext::readRtf(input, document);
    check(documentText(document) == text, "the document's text differs from the plain text");

    const QByteArray written = richtext::writeRtf(document);
    check(richtext::isRtf(written), "the writer wrote no RTF");
    check(richtext::rtfToPlainText(written) == text, "the written document lost text");
    return 0;
}
