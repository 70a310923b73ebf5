/*
 * Builds the fixed-size start-up window, centred on the primary screen: a painted picture on top,
 * a framed band with the logo and the version block below it, and a status line at the bottom. The
 * picture draws itself. The labels come from one helper that sets font, alignment and colour. Each
 * public setter changes its label through setLabelText and then paints straight away, so the new
 * text is seen without waiting for queued paint events.
 */
#include "client/Splashf.h"

#include "platform/widgets/Fonts.h"
#include "platform/widgets/LabelText.h"
#include "platform/widgets/PaintNow.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The window's fixed size. The picture, band and status heights below add up to its height exactly
// (399 + 94 + 18 = 511), because the outer layout has no margins or spacing.
constexpr QSize clientArea(875, 511);
constexpr int pictureHeight = 399;
constexpr int bandHeight = 94;
constexpr int logoWidth = 222;
constexpr int siteWidth = 389;
constexpr int statusHeight = 18;

// The product picture: gold lettering on a bronze gradient.
class SplashPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget with a vertical gradient. The title is centred in the area above the
    // bottom 60 pixels and the tagline in the area below the top 80 pixels, so the two lines sit
    // apart around the middle.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, height());
        background.setColorAt(0, QColor(0x5a, 0x40, 0x20));
        background.setColorAt(1, QColor(0x1e, 0x16, 0x0f));
        painter.fillRect(rect(), background);
        painter.setPen(QColor(0xe3, 0xc0, 0x5a));
        painter.setFont(pixelFont("Arial", 64, true));
        painter.drawText(rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, "Quolla Messenger");
        painter.setFont(pixelFont("Arial", 22));
        painter.setPen(QColor(0xf3, 0xe6, 0xc8));
        painter.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
                         "Mensagens instantâneas da sua empresa");
    }
};

// Shorthand for the Arial pixel font that every label here uses.
QFont arial(int pixels, bool bold) {
    return pixelFont("Arial", pixels, bold);
}

// Returns a label with no parent; the layout it is added to gives it one. The transparent
// background lets the white frame or window show through.
QLabel* label(const QString& text, const QFont& font, Qt::Alignment alignment, const QString& color) {
    auto* result = new QLabel(text);
    result->setFont(font);
    result->setAlignment(alignment);
    result->setStyleSheet("background: transparent; color: " + color + ";");
    return result;
}

// A white box with a one-pixel grey border, used for both the logo block and the information
// block.
QFrame* framed(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet("QFrame { background: white; border: 1px solid #b0b0b0; }");
    return frame;
}

} // namespace

TSplash::TSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("Splash");
    setFixedSize(clientArea);
    setStyleSheet("TSplash { background: white; }");
    // A plain QWidget subclass paints its style sheet background only with this attribute set;
    // without it the white TSplash background would not be drawn.
    setAttribute(Qt::WA_StyledBackground);

    auto* picture = new SplashPicture(this);
    picture->setFixedHeight(pictureHeight);

    auto* logo = framed(this);
    logo->setFixedWidth(logoWidth);
    auto* logoLayout = new QVBoxLayout(logo);
    logoLayout->addWidget(label("OSTREL", arial(30, true), Qt::AlignCenter, "#5a4020"));

    auto* info = framed(this);
    auto* notice = label("© Ostrel Sistemas", arial(10, true), Qt::AlignRight, "black");
    auto* site = label("www.ostrel.com.br", arial(20, false), Qt::AlignCenter, "blue");
    // The site text keeps a fixed width, and the version label takes the rest of the row through
    // its stretch factor of 1.
    site->setFixedWidth(siteWidth);
    // The starting text stays until setVersion or appendVersionLine replaces it.
    LbVersao = label("At. 3.0", arial(12, true), Qt::AlignRight | Qt::AlignVCenter, "black");
    LbVersao->setObjectName("LbVersao");
    LbVersao->setAccessibleName("Versão");
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(6, 2, 6, 2);
    infoLayout->addWidget(notice);
    auto* siteAndVersion = new QHBoxLayout;
    siteAndVersion->addWidget(site);
    siteAndVersion->addWidget(LbVersao, 1);
    infoLayout->addLayout(siteAndVersion, 1);

    auto* band = new QHBoxLayout;
    band->setSpacing(4);
    band->addWidget(logo);
    band->addWidget(info, 1);

    // Starts empty; setStatus fills it. Its fixed height keeps the three parts at their 511-pixel
    // total.
    LbSplash = label({}, arial(11, true), Qt::AlignRight | Qt::AlignVCenter, "red");
    LbSplash->setObjectName("LbSplash");
    LbSplash->setAccessibleName("Status");
    LbSplash->setFixedHeight(statusHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture);
    auto* bandHolder = new QWidget(this);
    bandHolder->setFixedHeight(bandHeight);
    bandHolder->setLayout(band);
    band->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(bandHolder);
    layout->addWidget(LbSplash);

    // With no primary screen, the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The global qualifier calls the platform function rather than this member of the same name, which
// would recurse.
void TSplash::paintNow() {
    ::paintNow(*this);
}

void TSplash::setStatus(const QString& text) {
    setLabelText(*LbSplash, text);
    paintNow();
}

void TSplash::setVersion(const QString& text) {
    setLabelText(*LbVersao, text);
    // Makes the version label visible even if it was hidden before.
    LbVersao->setVisible(true);
    paintNow();
}

// For example, "At. 3.0" followed by "db 2" becomes two lines, right-aligned and centred
// vertically in the label.
void TSplash::appendVersionLine(const QString& text) {
    setVersion(LbVersao->text() + "\n" + text);
}

QString TSplash::versionText() const {
    return LbVersao->text();
}

QString TSplash::statusText() const {
    return LbSplash->text();
}
