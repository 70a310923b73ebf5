/*
 * Checks the three banner strips through their clocks instead of real time. Each test sets the
 * content, calls start() and advance() with chosen milliseconds, and then compares what the strip
 * reports (item rectangle, current line and share, extra sizes, colours) or the pixels of a grab
 * against numbers traced from the timings. The pixel checks rely on inkBox and darkestRed, which
 * count any channel under 200 as ink and white as empty. Window wraps a strip the way the main
 * window does, so that hiding the window hides the strip too.
 */
#include "platform/widgets/FadingText.h"
#include "platform/widgets/Marquee.h"
#include "platform/widgets/WavingCaption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int stripWidth = 400;

// Near-white pixels from antialiasing are not ink; a pixel counts as ink if any one channel falls
// below 200.
bool isInk(QRgb pixel) {
    return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

// The bounding box of everything not (nearly) white in the image, within the given columns.
QRect inkBox(const QImage& image, int fromX = 0, int toX = -1) {
    // A negative toX means the image's right edge.
    if (toX < 0) {
        toX = image.width() - 1;
    }
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = qMax(0, fromX); x <= qMin(toX, image.width() - 1); ++x) {
            if (isInk(image.pixel(x, y))) {
                // The union starts from a null QRect, so an image without ink gives an invalid
                // box, which tests check with isValid().
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

QRgb pixelWithLeastRed(const QImage& image) {
    // Starting from white, an image with no red below 255 returns white.
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(image.pixel(x, y)) < qRed(darkest)) {
                darkest = image.pixel(x, y);
            }
        }
    }
    return darkest;
}

int darkestRed(const QImage& image) {
    return qRed(pixelWithLeastRed(image));
}

QImage shot(QWidget& strip) {
    // RGB32 makes image equality and pixel() values independent of the grab's native format.
    return strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A window like the main one: a strip under a toolbar-sized panel.
template <typename Strip> struct Window {
    QWidget window;
    // The strip is created as a member initializer, parented to window before the constructor body
    // adds it to the layout.
    Strip* strip = new Strip(&window);

    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* toolbar = new QWidget(&window);
        toolbar->setFixedHeight(37);
        layout->addWidget(toolbar);
        layout->addWidget(strip);
        // The stretch keeps the strip at its fixed height, with the spare height given below it.
        layout->addStretch();
        window.resize(stripWidth, 300);
    }
};

} // namespace

class TestBanner : public QObject {
    Q_OBJECT

private:
    template <typename Strip> void checkTimerFollowsStateAndVisibility();

private slots:
    void timerRunsOnlyWhileStartedAndVisible();
    void stripsAreNamedAndDescribedForScreenReaders();
    void stripsStayWhiteUnderTheDarkTheme();
    void stripsUseTheirFontsOrTheNearestInstalled();

    void marqueeMovesOnePixelEveryTenMilliseconds_data();
    void marqueeMovesOnePixelEveryTenMilliseconds();
    void marqueeDrawsTheItemWhereItStands();
    void marqueeScrollsToTheSamePictureAsAFullPaint();
    void marqueeShowsPlainTextAsItIs();
    void marqueeLoadsNothingTheMarkupNames();
    void marqueeReadsLightHtml_data();
    void marqueeReadsLightHtml();

    void fadingTextResolvesEscapes_data();
    void fadingTextResolvesEscapes();
    void fadingTextCrossFadesAndHolds_data();
    void fadingTextCrossFadesAndHolds();
    void fadingTextDrawsTheShares_data();
    void fadingTextDrawsTheShares();
    void fadingTextCentresAndWraps();

    void waveStartsAsRampAndTurnsAtTheEnds();
    void waveLettersKeepTheirLargestWidthAndOneTopLine();
    void waveColoursRunBetweenYellowAndRed();
    void waveShowsOneLineOfLetters();
};

template <typename Strip> void TestBanner::checkTimerFollowsStateAndVisibility() {
    Window<Strip> w;
    Strip& strip = *w.strip;
    QVERIFY(!strip.isRunning());
    // The strip is hidden before the window first shows, so start() finds it invisible.
    strip.hide();
    w.window.show();
    strip.start();
    QVERIFY(strip.isRunning());
    QVERIFY2(!strip.isTicking(), "a hidden strip must not tick");
    strip.show();
    QVERIFY(strip.isTicking());
    // Hiding the window makes the strip invisible without a hide() on the strip itself.
    w.window.hide();
    QVERIFY2(!strip.isTicking(), "a strip in a hidden window must not tick");
    w.window.show();
    QVERIFY(strip.isTicking());
    strip.stop();
    QVERIFY(!strip.isRunning());
    QVERIFY(!strip.isTicking());
    // Hiding and then showing a stopped strip goes through followVisibility() without being
    // running.
    strip.hide();
    strip.show();
    QVERIFY2(!strip.isTicking(), "showing a stopped strip must not start it");
    // A second start() while running returns early, and the clock keeps ticking from where it was.
    strip.start();
    strip.start();
    QVERIFY(strip.isTicking());
    strip.hide();
    QVERIFY(!strip.isTicking());
}

void TestBanner::timerRunsOnlyWhileStartedAndVisible() {
    checkTimerFollowsStateAndVisibility<Marquee>();
    checkTimerFollowsStateAndVisibility<FadingText>();
    checkTimerFollowsStateAndVisibility<WavingCaption>();
}

void TestBanner::stripsAreNamedAndDescribedForScreenReaders() {
    Marquee marquee;
    marquee.setHtml("<b>Reunião</b> às <font color=\"red\">10h</font><br>sala 2");
    FadingText fading;
    // FadingText lines hold escapes: "\\n" is shown as a line break and "\\\\" as one backslash,
    // while lines() keeps the escaped text.
    fading.setLines({"Bom dia\\na todos", "", "C:\\\\dados"});
    FadingText repeated;
    repeated.setLines({"Bem-vindos\\t!", "", "Bem-vindos\\t!"}, {"Bem-vindos\\t!"});
    WavingCaption caption;
    caption.setText("Feliz\nNatal");

    const QList<QPair<QWidget*, QString>> cases{
        {&marquee, QStringLiteral("Reunião às 10h\nsala 2")},
        {&fading, QStringLiteral("Bom dia\na todos\n\nC:\\dados")},
        {&repeated, QStringLiteral("Bem-vindos\t!")},
        {&caption, QStringLiteral("Feliz Natal")},
    };
    for (const auto& [strip, description] : cases) {
        QCOMPARE(strip->accessibleName(), QStringLiteral("Cabeçalho"));
        // Line separators in a description are compared as "\n".
        QCOMPARE(strip->accessibleDescription().replace(QChar::LineSeparator, '\n'), description);
    }
    QCOMPARE(fading.lines(), QStringList({"Bom dia\\na todos", "", "C:\\\\dados"}));
    QCOMPARE(caption.text(), QStringLiteral("Feliz\nNatal"));
    fading.clearLines();
    QVERIFY(fading.lines().isEmpty());
    QVERIFY(fading.accessibleDescription().isEmpty());
}

// The application's theme paints every widget dark with light text; the strips keep the
// white background and their own colours.
void TestBanner::stripsStayWhiteUnderTheDarkTheme() {
    // The style sheet targets every QWidget, as the application theme does.
    qApp->setStyleSheet("QWidget { background-color: #2b2118; color: #f3e6c8; }");
    Window<Marquee> w;
    w.strip->setHtml("MMM");
    w.strip->start();
    // 2000 ms at one pixel per 10 ms moves the item 200 px in, so its left edge stands mid-strip.
    w.strip->advance(10 * stripWidth / 2);
    w.window.show();
    const QImage image = shot(*w.strip);
    // The sheet is cleared before the checks, so a failing comparison cannot leave it on later
    // tests.
    qApp->setStyleSheet(QString());
    QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
    // Dark ink shows that the text keeps its own colour and not the theme's light one.
    QVERIFY(darkestRed(image) < 60);
}

void TestBanner::stripsUseTheirFontsOrTheNearestInstalled() {
    Marquee marquee;
    FadingText fading;
    WavingCaption caption;
    // These are the expected font families and pixel sizes; the caption's 17 px is its font at
    // extra size 0.
    const QList<std::tuple<QWidget*, QStringList, int, bool>> cases{
        {&marquee, {"Segoe UI", "Open Sans"}, 33, false},
        {&fading, {"Lucida Sans Unicode", "DejaVu Sans"}, 30, true},
        {&caption, {"Times New Roman", "Liberation Serif"}, 17, true},
    };
    for (const auto& [strip, families, pixels, bold] : cases) {
        const QFontInfo info(strip->font());
        QVERIFY2(families.contains(info.family()), qPrintable(info.family()));
        QCOMPARE(info.pixelSize(), pixels);
        QCOMPARE(info.bold(), bold);
    }
}

void TestBanner::marqueeMovesOnePixelEveryTenMilliseconds_data() {
    QTest::addColumn<Marquee::Direction>("direction");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("pixelsFromEntry");
    QTest::newRow("horizontal at start") << Marquee::Direction::Horizontal << 0 << 0;
    // 9 ms is still no whole 10 ms step, so the item has not moved.
    QTest::newRow("horizontal 9 ms") << Marquee::Direction::Horizontal << 9 << 0;
    QTest::newRow("horizontal 10 ms") << Marquee::Direction::Horizontal << 10 << 1;
    QTest::newRow("horizontal 1 s") << Marquee::Direction::Horizontal << 1000 << 100;
    QTest::newRow("vertical at start") << Marquee::Direction::Vertical << 0 << 0;
    QTest::newRow("vertical 10 ms") << Marquee::Direction::Vertical << 10 << 1;
    QTest::newRow("vertical 300 ms") << Marquee::Direction::Vertical << 300 << 30;
}

void TestBanner::marqueeMovesOnePixelEveryTenMilliseconds() {
    QFETCH(Marquee::Direction, direction);
    QFETCH(int, milliseconds);
    QFETCH(int, pixelsFromEntry);
    Marquee marquee;
    marquee.resize(stripWidth, marquee.height());
    marquee.setDirection(direction);
    marquee.setHtml("Aviso");
    marquee.start();
    marquee.advance(milliseconds);
    const QRectF item = marquee.itemRect();
    QVERIFY(item.width() > 0);
    QCOMPARE(marquee.height(), 55);
    if (direction == Marquee::Direction::Horizontal) {
        // Across, the item enters from the right edge, so its left is the width minus the pixels
        // moved: after 1 s, 400 − 100 = 300.
        QCOMPARE(item.left(), double(stripWidth - pixelsFromEntry));
        QCOMPARE(item.center().y(), 55 / 2.0);
    } else {
        // Upwards, the item enters from the bottom of the 55 px strip and stays centred across.
        QCOMPARE(item.top(), double(55 - pixelsFromEntry));
        QCOMPARE(item.center().x(), stripWidth / 2.0);
    }

    // One pass and the gap as wide (high) as the strip later, the next pass enters again.
    const bool across = direction == Marquee::Direction::Horizontal;
    // One period is the item's extent plus the strip's extent, in pixels at 10 ms each. For
    // example, an item 60.3 px wide gives 61 + 400 = 461 px, so 4610 ms returns it to the same
    // place.
    const int period =
        across ? int(std::ceil(item.width())) + stripWidth : int(std::ceil(item.height())) + 55;
    marquee.advance(period * 10);
    QCOMPARE(marquee.itemRect(), item);

    // A new start enters from the edge again.
    marquee.stop();
    marquee.start();
    // stop() and start() bring it back to the entry edge, whatever time had passed.
    QCOMPARE(marquee.itemRect().topLeft(),
             across ? QPointF(stripWidth, item.top()) : QPointF(item.left(), 55));
}

void TestBanner::marqueeDrawsTheItemWhereItStands() {
    Marquee marquee;
    marquee.resize(stripWidth, marquee.height());
    marquee.setHtml("MMMM");
    marquee.start();
    // At time 0, the item stands fully beyond the right edge, so nothing is drawn.
    QVERIFY2(!inkBox(shot(marquee)).isValid(), "the item enters from beyond the right edge");

    marquee.advance(2500);
    QRectF item = marquee.itemRect();
    // 2500 ms is 250 px, which puts the left edge at 150.
    QCOMPARE(item.left(), double(stripWidth - 250));
    QRect ink = inkBox(shot(marquee));
    QVERIFY(ink.isValid());
    // Four pixels allow for the side bearing of the first glyph.
    QVERIFY2(qAbs(ink.left() - item.left()) <= 4, qPrintable(QString::number(ink.left())));
    QVERIFY(ink.right() <= item.right() + 1);

    // Partly out at the left edge: what is left of it still shows, up to its right end.
    marquee.advance(int(stripWidth - 250 + item.width() * 3 / 8) * 10);
    item = marquee.itemRect();
    ink = inkBox(shot(marquee));
    QCOMPARE(ink.left(), 0);
    // Up to six pixels are allowed between the ink and the item's right end, for the glyph's right
    // bearing.
    QVERIFY(ink.right() <= item.right() && ink.right() >= item.right() - 6);

    // The moment one pass has left, the whole strip is the gap.
    marquee.advance(int(std::ceil(item.right())) * 10);
    QCOMPARE(marquee.itemRect().left(), double(stripWidth));
    QVERIFY(!inkBox(shot(marquee)).isValid());

    // Switching direction mid-run keeps the clock: 300 ms more gives 30 px up from the bottom,
    // centred across.
    marquee.setDirection(Marquee::Direction::Vertical);
    marquee.advance(300);
    item = marquee.itemRect();
    ink = inkBox(shot(marquee));
    QVERIFY(ink.isValid());
    QVERIFY(ink.top() >= item.top());
    QVERIFY(qAbs(ink.center().x() - stripWidth / 2) <= 3);
}

// Frame by frame the shown strip only scrolls and paints what comes into view, from tiles
// of the item drawn earlier; what the screen shows must be what a new strip draws whole.
// The items are longer than several tiles.
void TestBanner::marqueeScrollsToTheSamePictureAsAFullPaint() {
    QString longLine;
    QString manyLines;
    for (int i = 0; i < 80; ++i) {
        longLine += QString("<b>Quolla</b> <font color=\"#c00000\">informa %1</font> ").arg(i);
        manyLines += QString("<i>linha</i> %1<br>").arg(i);
    }
    Window<Marquee> w;
    // On a manual clock only advance() moves the time, so timer ticks cannot add frames between
    // the grabs.
    w.strip->animationClock().setManual(true);
    w.strip->start();
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Shown and started, it still does not tick because it is manual.
    QVERIFY(!w.strip->isTicking());
    const QList<std::pair<Marquee::Direction, QString>> cases{{Marquee::Direction::Horizontal, longLine},
                                                              {Marquee::Direction::Vertical, manyLines}};
    for (const auto& [direction, markup] : cases) {
        w.strip->setDirection(direction);
        w.strip->setHtml(markup);
        w.strip->stop();
        // Restarting after setHtml() brings the new item back to the entry edge at time 0,
        // matching the fresh strip used for comparison.
        w.strip->start();
        const QRectF item = w.strip->itemRect();
        // Running for the item's extent plus 100 px takes it through its whole length and beyond.
        const int frames =
            int(direction == Marquee::Direction::Horizontal ? item.width() : item.height()) + 100;
        // This ensures that the item runs to more than a few thousand pixels, as the comment above
        // asks.
        QVERIFY(frames > 3 * 1024);
        int milliseconds = 0;
        for (int frame = 0; frame < frames; ++frame) {
            // Every 97th frame jumps 30 ms, that is 3 px at once, so steps larger than one pixel
            // are also covered.
            const int step = frame % 97 == 0 ? 30 : 10;
            w.strip->advance(step);
            milliseconds += step;
            // Processing events lets the pending scroll and partial repaint reach the window
            // before the grab.
            QCoreApplication::processEvents();
            // The screen is compared on frames 0, 300, 600 and so on.
            if (frame % 300 != 0) {
                continue;
            }
            // The strip's rectangle in window coordinates is what grabWindow() needs to capture
            // only the strip.
            const QRect onScreen(w.strip->mapTo(&w.window, QPoint(0, 0)), w.strip->size());
            const QImage shown = w.window.screen()
                                     ->grabWindow(w.window.winId(), onScreen.x(), onScreen.y(),
                                                  onScreen.width(), onScreen.height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            // A fresh strip of the same size, advanced by the same total time and grabbed whole,
            // is the reference picture.
            Marquee whole;
            whole.resize(w.strip->size());
            whole.setDirection(direction);
            whole.setHtml(markup);
            whole.start();
            whole.advance(milliseconds);
            // The comparison is pixel-exact, so any misplaced scroll or stale tile fails.
            QCOMPARE(shown, shot(whole));
        }
    }
}

// Plain text keeps its characters; across the strip its lines run on as one, upwards they
// stay lines.
void TestBanner::marqueeShowsPlainTextAsItIs() {
    Marquee marquee;
    // With an unclosed "<i>" and no line-break tags, the text is taken as plain. Across, "\r\n"
    // and "\n" each become one space.
    marquee.setHtml("um\r\ndois\ntrês <i>");
    const double oneLine = marquee.itemRect().height();
    // One line of text falls between 30 px and the strip's 55 px.
    QVERIFY(oneLine > 30 && oneLine < 55);
    QCOMPARE(marquee.accessibleDescription(), QStringLiteral("um dois três <i>"));
    marquee.setDirection(Marquee::Direction::Vertical);
    // Upwards, the three lines stack, so the item is more than 2.5 times one line high.
    QVERIFY(marquee.itemRect().height() > 2.5 * oneLine);
    QCOMPARE(marquee.accessibleDescription(), QStringLiteral("um\ndois\ntrês <i>"));
}

void TestBanner::marqueeLoadsNothingTheMarkupNames() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The picture is 600 px wide, so loading it through either the path or the file URL would push
    // the item past 200 px.
    const QString picture = folder.filePath("grande.png");
    QImage large(600, 50, QImage::Format_RGB32);
    large.fill(Qt::red);
    QVERIFY(large.save(picture));
    Marquee marquee;
    marquee.setHtml(QString("<b>x</b><img src=\"%1\"><img src=\"file://%1\">").arg(picture));
    QVERIFY2(marquee.itemRect().width() < 200, "the picture was loaded");
}

void TestBanner::marqueeReadsLightHtml_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QRgb>("colourShown");
    const QRgb black = qRgb(0, 0, 0);
    // Without tags the entity stays literal: "&amp;" is shown as written.
    QTest::newRow("plain text as it is") << "a < b & c &amp; d"
                                         << "a < b & c &amp; d" << black;
    QTest::newRow("bold italic underline strike") << "<b>B</b><i>I</i><u>U</u><s>S</s>"
                                                  << "BIUS" << black;
    QTest::newRow("font colour") << "<font color=\"#ff0000\">Vermelho</font>"
                                 << "Vermelho" << qRgb(255, 0, 0);
    QTest::newRow("span colour") << "<span style=\"color:#0000ff\">Azul</span>"
                                 << "Azul" << qRgb(0, 0, 255);
    // Inside markup, entities are decoded to their characters.
    QTest::newRow("entities") << "<b>a &lt; b &amp; c</b>"
                              << "a < b & c" << black;
    QTest::newRow("line break") << "um<br>dois"
                                << "um\ndois" << black;
}

void TestBanner::marqueeReadsLightHtml() {
    QFETCH(QString, markup);
    QFETCH(QString, plainText);
    QFETCH(QRgb, colourShown);
    Marquee marquee;
    marquee.resize(stripWidth, marquee.height());
    marquee.setHtml(markup);
    QCOMPARE(marquee.html(), markup);
    QCOMPARE(marquee.accessibleDescription(), plainText);
    marquee.start();
    // 3000 ms puts the item's left at 400 − 300 = 100, inside the strip.
    marquee.advance(3000);
    const QImage image = shot(marquee);
    bool found = false;
    // The search stops at the first pixel within 40 of the expected colour in every channel.
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            const QRgb p = image.pixel(x, y);
            found = qAbs(qRed(p) - qRed(colourShown)) < 40 && qAbs(qGreen(p) - qGreen(colourShown)) < 40 &&
                    qAbs(qBlue(p) - qBlue(colourShown)) < 40;
        }
    }
    QVERIFY2(found, "the item's colour is drawn");
}

void TestBanner::fadingTextResolvesEscapes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line break") << "um\\ndois"
                                << "um\ndois";
    QTest::newRow("tab") << "a\\tb"
                         << "a\tb";
    QTest::newRow("backslash") << "C:\\\\temp"
                               << "C:\\temp";
    QTest::newRow("escaped backslash before n") << "\\\\n"
                                                << "\\n";
    // An unknown escape drops both the backslash and the character after it.
    QTest::newRow("other character") << "a\\xb\\Nc"
                                     << "abc";
    // A trailing backslash with nothing after it is dropped.
    QTest::newRow("backslash at the end") << "fim\\"
                                          << "fim";
    QTest::newRow("no escapes") << "Olá, mundo"
                                << "Olá, mundo";
}

void TestBanner::fadingTextResolvesEscapes() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QCOMPARE(FadingText::shownText(line), shown);
}

void TestBanner::fadingTextCrossFadesAndHolds_data() {
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("share");
    QTest::newRow("start, over an empty strip") << 0 << 0 << -1 << 0;
    QTest::newRow("just before the first step") << 24 << 0 << -1 << 0;
    // The share grows by 8 every 25 ms: 25 ms gives 8, and 300 ms, the twelfth step, gives 96.
    QTest::newRow("first step") << 25 << 0 << -1 << 8;
    QTest::newRow("twelfth step") << 300 << 0 << -1 << 96;
    // The thirteenth step caps the share at 100, and the previous line is then no longer drawn, so
    // it reads −1.
    QTest::newRow("thirteenth step stands alone") << 325 << 0 << -1 << 100;
    QTest::newRow("end of the hold") << 1324 << 0 << -1 << 100;
    // Each line takes 1325 ms, so the second line starts at 1325 ms with share 0 over the first.
    QTest::newRow("second line starts") << 1325 << 1 << 0 << 0;
    QTest::newRow("second line, two steps") << 1375 << 1 << 0 << 16;
    QTest::newRow("second line alone") << 1650 << 1 << -1 << 100;
    // 2650 ms starts the third line; 100 ms more is four steps, so 32.
    QTest::newRow("third line from the second") << 2650 + 100 << 2 << 1 << 32;
    // Three lines make a 3975 ms round. 250 ms into the next round is ten steps, so 80, fading in
    // over the last line.
    QTest::newRow("first line again from the last") << 3975 + 250 << 0 << 2 << 80;
    // After 100 full rounds, the second line is 50 ms, two steps, into its fade.
    QTest::newRow("many rounds on") << 100 * 3975 + 1325 + 50 << 1 << 0 << 16;
}

void TestBanner::fadingTextCrossFadesAndHolds() {
    QFETCH(int, milliseconds);
    QFETCH(int, current);
    QFETCH(int, previous);
    QFETCH(int, share);
    FadingText fading;
    fading.setLines({"um", "dois", "três"});
    fading.start();
    fading.advance(milliseconds);
    QCOMPARE(fading.currentLine(), current);
    QCOMPARE(fading.previousLine(), previous);
    QCOMPARE(fading.share(), share);
}

// Navy has no red: the darkest red left in the strip tells how strongly the text is drawn.
void TestBanner::fadingTextDrawsTheShares_data() {
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("textShare");
    QTest::newRow("nothing yet") << 0 << 0;
    // 75 ms is three steps, so 24 %; 175 ms is seven steps, so 56 %.
    QTest::newRow("fading in, 24 %") << 75 << 24;
    QTest::newRow("fading in, 56 %") << 175 << 56;
    QTest::newRow("standing") << 800 << 100;
    // 100 ms into the empty line is four steps of fading in the empty text, leaving 100 − 32 = 68
    // % of "MMMM".
    QTest::newRow("fading out, 68 % left") << 1325 + 100 << 68;
    QTest::newRow("empty line standing") << 1325 + 500 << 0;
    // The list wraps at 2650 ms, and 25 ms is the first step again.
    QTest::newRow("fading in again, 8 %") << 2650 + 25 << 8;
}

void TestBanner::fadingTextDrawsTheShares() {
    QFETCH(int, milliseconds);
    QFETCH(int, textShare);
    FadingText fading;
    fading.resize(stripWidth, fading.height());
    fading.setLines({"MMMM", ""});
    fading.start();
    fading.advance(milliseconds);
    // Navy at full share leaves red at 0; at 24 %, red is 255 × 0.76 = 193.8, which rounds to 194.
    const int expectedRed = qRound(255 * (100 - textShare) / 100.0);
    QVERIFY2(
        qAbs(darkestRed(shot(fading)) - expectedRed) <= 4,
        qPrintable(QString("darkest red %1, expected %2").arg(darkestRed(shot(fading))).arg(expectedRed)));
}

void TestBanner::fadingTextCentresAndWraps() {
    FadingText fading;
    QCOMPARE(fading.height(), 55);
    fading.resize(stripWidth, fading.height());
    fading.setLines({"MM"});
    fading.start();
    // By 1000 ms the single line stands at full share.
    fading.advance(1000);
    QRect ink = inkBox(shot(fading));
    QVERIFY(qAbs(ink.center().x() - stripWidth / 2) <= 2);
    QVERIFY(qAbs(ink.center().y() - 55 / 2) <= 4);
    const QRgb darkest = pixelWithLeastRed(shot(fading));
    // The darkest pixel must be clearly bluer than red, since navy has no red.
    QVERIFY2(qBlue(darkest) > qRed(darkest) + 60, "the text is navy");

    // A line wider than the strip wraps at its spaces instead of running past the edges.
    fading.setLines({"MMM MMM MMM MMM MMM MMM"});
    ink = inkBox(shot(fading));
    QVERIFY(ink.left() > 0);
    QVERIFY(ink.right() < stripWidth - 1);

    fading.clearLines();
    // With no lines, nothing is drawn, and time moving on leaves the current line at −1.
    QVERIFY(!inkBox(shot(fading)).isValid());
    fading.advance(5000);
    QCOMPARE(fading.currentLine(), -1);
}

void TestBanner::waveStartsAsRampAndTurnsAtTheEnds() {
    WavingCaption caption;
    caption.setText("abcdefghij");
    caption.start();
    // With 10 letters the ramp is i × 20 / 10, which is 2i.
    QCOMPARE(caption.extraSizes(), QList<int>({0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    caption.advance(69);
    QCOMPARE(caption.extraSizes(), QList<int>({0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    caption.advance(1);
    // Frame 1 adds 3 to each extra; the last letter's 18 + 3 = 21 is clamped to 20 and turns down.
    QCOMPARE(caption.extraSizes(), QList<int>({3, 5, 7, 9, 11, 13, 15, 17, 19, 20}));
    caption.advance(70);
    // The letters at 20 turn down to 17, and 19 + 3 = 22 is clamped to 20.
    QCOMPARE(caption.extraSizes(), QList<int>({6, 8, 10, 12, 14, 16, 18, 20, 20, 17}));

    // The first letter over the frames: up by 3, held at 20, down by 3, held at 0, up again.
    const QList<int> firstLetter{0, 3, 6, 9, 12, 15, 18, 20, 17, 14, 11, 8, 5, 2, 0, 3, 6};
    caption.stop();
    // start() reports time 0, which is behind the current frame, so the wave restarts from the
    // ramp.
    caption.start();
    for (int f = 0; f < firstLetter.size(); ++f) {
        QCOMPARE(caption.extraSizes().first(), firstLetter[f]);
        // The pixel size is 17 plus the extra converted at 96 / 72 and rounded, the same rule as
        // pixelsAtExtra.
        QCOMPARE(caption.letterPixelSize(0), 17 + qRound(firstLetter[f] * 96 / 72.0));
        caption.advance(70);
    }

    caption.setText("ab");
    // Two letters give a ramp of 0 and 1 × 20 / 2 = 10.
    QCOMPARE(caption.extraSizes(), QList<int>({0, 10}));
    caption.setText(QString());
    QVERIFY(caption.extraSizes().isEmpty());
    // With no letters, moving ten frames on must still run without any letter to step.
    caption.advance(700);
}

// Drawn with capital I: the ink height of each letter grows with its size, every cell is
// as wide as the letter at its largest, and each letter hangs from the strip's top line.
void TestBanner::waveLettersKeepTheirLargestWidthAndOneTopLine() {
    WavingCaption caption;
    QFont largest = caption.font();
    largest.setPixelSize(17 + qRound(20 * 96 / 72.0));
    // The largest size is 17 + 27 = 44 px, and the strip is exactly that font's height.
    QCOMPARE(caption.height(), QFontMetrics(largest).height());
    caption.resize(stripWidth, caption.height());
    caption.setText("IIIIIIIIII");
    caption.start();
    const int cellWidth = QFontMetrics(largest).horizontalAdvance('I');
    // Ten cells, each as wide as "I" at the largest size, are centred in the 400 px strip.
    QCOMPARE(caption.letterCell(0).left(), (stripWidth - 10 * cellWidth) / 2);

    for (int frame = 0; frame < 3; ++frame) {
        const QImage image = shot(caption);
        int lastHeight = -1;
        for (int i = 0; i < 10; ++i) {
            const QRect cell = caption.letterCell(i);
            QCOMPARE(cell.width(), cellWidth);
            if (i > 0) {
                // Cells touch with no gap or overlap.
                QCOMPARE(cell.left(), caption.letterCell(i - 1).right() + 1);
            }
            const QRect ink = inkBox(image, cell.left(), cell.right());
            QVERIFY(ink.isValid());
            QFont font = caption.font();
            font.setPixelSize(caption.letterPixelSize(i));
            const QFontMetrics metrics(font);
            // A letter drawn from y 0 with its own font has its cap top at ascent − capHeight,
            // within 2 px.
            QVERIFY2(qAbs(ink.top() - (metrics.ascent() - metrics.capHeight())) <= 2,
                     qPrintable(QString("letter %1 starts at %2").arg(i).arg(ink.top())));
            QVERIFY2(qAbs(ink.height() - metrics.capHeight()) <= 2,
                     qPrintable(QString("letter %1 is %2 high").arg(i).arg(ink.height())));
            if (frame == 0) {
                // On frame 0 the ramp rises along the text, so ink heights never fall from one
                // letter to the next.
                QVERIFY(ink.height() >= lastHeight);
                lastHeight = ink.height();
            }
        }
        caption.advance(70);
    }
}

void TestBanner::waveColoursRunBetweenYellowAndRed() {
    WavingCaption caption;
    caption.resize(stripWidth, caption.height());
    caption.setText("Atenção: reunião às dez");
    caption.start();
    // Letter 0 at frame 0 is phase 0, pure yellow.
    QCOMPARE(caption.letterColor(0), QColor(Qt::yellow));
    QSet<QRgb> colours;
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < caption.letters().size(); ++i) {
            const QColor c = caption.letterColor(i);
            // Every colour keeps red at 255 and blue at 0; only green moves.
            QCOMPARE(c.red(), 255);
            QCOMPARE(c.blue(), 0);
            colours << c.rgb();
        }
        // Neighbouring letters are one phase apart, and each frame moves every letter one phase
        // on.
        QVERIFY(caption.letterColor(0) != caption.letterColor(1));
        const QColor before = caption.letterColor(0);
        caption.advance(70);
        QVERIFY(caption.letterColor(0) != before);
    }
    QVERIFY(colours.contains(qRgb(255, 0, 0)));
    // Over 20 frames, red must be reached and at least 8 distinct shades must appear.
    QVERIFY(colours.size() >= 8);

    // What is drawn is made of those colours over white, whatever the widget's font colour.
    QPalette palette = caption.palette();
    // The palette's text colour is set to black to show that it is never used for the letters.
    palette.setColor(QPalette::WindowText, Qt::black);
    caption.setPalette(palette);
    const QImage image = shot(caption);
    int inkPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Yellow-to-red ink blended over white keeps red near 255 and blue no higher than
            // green.
            QVERIFY(qRed(p) >= 250);
            QVERIFY(qBlue(p) <= qGreen(p));
            inkPixels += isInk(p) ? 1 : 0;
        }
    }
    QVERIFY(inkPixels > 100);
}

void TestBanner::waveShowsOneLineOfLetters() {
    WavingCaption caption;
    caption.setText("e\u0301\u00e9\r\nz\tZ");
    // A combining acute stays with its "e", "\r\n" becomes one space and the tab another.
    QCOMPARE(caption.letters(), QStringList({"e\u0301", "\u00e9", " ", "z", " ", "Z"}));
    // Six letters give a ramp of i × 20 / 6, which is 0, 3, 6, 10, 13, 16.
    QCOMPARE(caption.extraSizes(), QList<int>({0, 3, 6, 10, 13, 16}));
}

QTEST_MAIN(TestBanner)
#include "tst_banner.moc"
