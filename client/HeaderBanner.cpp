#include "client/HeaderBanner.h"

#include "platform/base/Win1252.h"
#include "platform/richtext/RichText.h"
#include "platform/widgets/FadingText.h"
#include "platform/widgets/Marquee.h"
#include "platform/widgets/WavingCaption.h"

#include <QVBoxLayout>

namespace {

// The message as it is stored: an RTF document, or plain text.
struct StoredMessage {
    bool rtf;
    QByteArray bytes;
    QString text;
};

StoredMessage storedMessage(const QString& stored) {
    const QByteArray bytes = win1252::bytesOf(stored);
    return {richtext::isRtf(bytes), bytes, stored};
}

// The marquee shows the message with its formatting, as light HTML.
QString marqueeHtml(const StoredMessage& message) {
    return message.rtf ? richtext::rtfToLightHtml(message.bytes) : message.text;
}

// The fading text and the waving caption show the words of the message.
QString plainText(const StoredMessage& message) {
    return message.rtf ? richtext::rtfToPlainText(message.bytes) : message.text;
}

// The lines of a text: CR LF, LF or CR end a line, and a break at the very end starts no
// line of its own.
QStringList lines(QString text) {
    text.replace("\r\n", "\n").replace('\r', '\n');
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

template <typename Strip> Strip* hiddenStrip(const char* name, QWidget* banner) {
    auto* strip = new Strip(banner);
    strip->setObjectName(name);
    strip->hide();
    banner->layout()->addWidget(strip);
    return strip;
}

} // namespace

HeaderBanner::HeaderBanner(QWidget* parent) : QWidget(parent) {
    // As high as the strip shown, and no height at all while none is.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AnBa = hiddenStrip<WavingCaption>("AnBa", this);
    AnEs = hiddenStrip<FadingText>("AnEs", this);
    AnRo = hiddenStrip<Marquee>("AnRo", this);
}

void HeaderBanner::showMessage(const QString& effect, const QString& stored) {
    hideStrips();
    const StoredMessage message = storedMessage(stored);
    if (effect == "RE" || effect == "RC") {
        AnRo->setDirection(effect == "RE" ? Marquee::Direction::Horizontal : Marquee::Direction::Vertical);
        AnRo->setHtml(marqueeHtml(message));
        AnRo->start();
        AnRo->show();
    } else if (effect == "ES") {
        const QStringList messageLines = lines(plainText(message));
        QStringList shown = messageLines;
        // One line alone fades out to an empty strip and back in.
        if (shown.size() == 1)
            shown << QString() << shown.first();
        AnEs->clearLines();
        AnEs->setLines(shown, messageLines);
        AnEs->start();
        AnEs->show();
    } else if (effect == "BA") {
        AnBa->setText(plainText(message));
        AnBa->start();
        AnBa->show();
    }
}

void HeaderBanner::hideStrips() {
    for (BannerStrip* strip : std::initializer_list<BannerStrip*>{AnRo, AnEs, AnBa}) {
        strip->stop();
        strip->hide();
    }
}
