/*
 * Moves a text document across a fixed-height strip. moveTo turns elapsed milliseconds into pixels
 * travelled and scrolls the widget by the difference. itemRect derives the item's place from
 * travelled modulo one pass. paintEvent copies the item from pixmap tiles cached by tile index,
 * drawing missing ones with drawTile and dropping those out of view. Any change to the text,
 * direction or size clears the tiles.
 */
#include "platform/widgets/Marquee.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {
constexpr int stripHeight = 55;
constexpr int millisecondsPerPixel = 10;
// Tile length in logical pixels along the direction of movement; across it a tile is as deep as
// the visible band.
constexpr int tileLength = 1024;

// The item is shown, never fetched: what the markup names (pictures, style sheets) is not
// loaded, and a picture stands as an empty pixel, else the document would read the file itself.
class ItemDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // Any other resource kind yields an empty QVariant, so it is not loaded; an image is replaced
    // by a 1x1 transparent picture.
    QVariant loadResource(int type, const QUrl&) override {
        if (type != ImageResource) {
            return {};
        }
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
};
} // namespace

Marquee::Marquee(QWidget* parent)
    : BannerStrip(millisecondsPerPixel, parent),
      itemFont(stripFont({"Segoe UI", "Open Sans", "DejaVu Sans"}, 33)), item(new ItemDocument(this)) {
    setFixedHeight(stripHeight);
    setFont(itemFont);
    // With no margin and no wrapping, the document's size is just that of its text, which itemRect
    // and the tiles rely on.
    item->setDocumentMargin(0);
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    item->setDefaultTextOption(noWrap);
    item->setDefaultFont(itemFont);
}

void Marquee::setDirection(Direction direction) {
    movement = direction;
    layOutItem();
}

void Marquee::setHtml(const QString& lightHtml) {
    source = lightHtml;
    layOutItem();
}

void Marquee::layOutItem() {
    if (Qt::mightBeRichText(source)) {
        item->setHtml(source);
    } else if (movement == Direction::Horizontal) {
        // "\r\n" is replaced before "\n", so "a\r\nb" becomes "a b" and not "a\r b".
        item->setPlainText(
            QString(source).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\n', ' '));
    } else {
        item->setPlainText(source);
    }
    // A width of -1 lets the document take its natural width, so a long horizontal line keeps its
    // full length.
    item->setTextWidth(-1);
    setAccessibleDescription(item->toPlainText());
    // The cached tiles hold the previous item's pixels, so they must go.
    tiles.clear();
    update();
}

// The picture only slides along, so the strip scrolls what it shows and paints just the
// pixels that come into view; any other change repaints it whole.
void Marquee::moveTo(qint64 milliseconds) {
    // Pixels since the last call: at 1234 ms with travelled at 120, moved is 3 and travelled
    // becomes 123. A clock that goes back gives a negative move.
    const qint64 moved = milliseconds / millisecondsPerPixel - travelled;
    travelled += moved;
    if (moved == 0) {
        return;
    }
    const bool across = movement == Direction::Horizontal;
    // Scrolling only pays when some old pixels stay in view; a backward move or a jump of the
    // strip's full length or more repaints everything.
    if (moved > 0 && moved < (across ? width() : height())) {
        across ? scroll(-int(moved), 0) : scroll(0, -int(moved));
    } else {
        update();
    }
}

QRectF Marquee::itemRect() const {
    const QSizeF size = item->size();
    if (movement == Direction::Horizontal) {
        // One pass lasts from entering at the right edge to leaving at the left. For an item 200.4
        // wide in a 500-wide strip the period is 701; at travelled 750 the remainder 49 puts x at
        // 451. qMax keeps the modulo from dividing by zero.
        const qint64 period = qint64(std::ceil(size.width())) + width();
        const double x = width() - double(travelled % qMax<qint64>(period, 1));
        return {QPointF(x, (height() - size.height()) / 2), size};
    }
    const qint64 period = qint64(std::ceil(size.height())) + height();
    const double y = height() - double(travelled % qMax<qint64>(period, 1));
    return {QPointF((width() - size.width()) / 2, y), size};
}

// The item is drawn into tiles along its way, which the frames then only copy. Only the
// tiles in view are kept, and only the band of the item that the strip can show.
void Marquee::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QRectF where = itemRect();
    // The part of the item to repaint, in the item's own coordinates.
    const QRectF wanted = where.intersected(QRectF(event->rect())).translated(-where.topLeft());
    if (wanted.isEmpty()) {
        return;
    }
    const bool across = movement == Direction::Horizontal;
    const QRectF crossingStrip = across ? QRectF(where.left(), 0, where.width(), height())
                                        : QRectF(0, where.top(), width(), where.height());
    // Across the direction of movement only the part of the item inside the strip is drawn, so a
    // tall item moving horizontally is drawn only as high as the strip.
    const QRectF band = where.intersected(crossingStrip).translated(-where.topLeft());
    const double from = across ? wanted.left() : wanted.top();
    const double to = across ? wanted.right() : wanted.bottom();
    // Tiles are indexed from the item's start: a wanted range from 1500 to 2100 touches only tile
    // 1, which covers 1024 to 2048, and tile 2, which starts at 2048.
    for (qint64 k = qint64(from) / tileLength; double(k * tileLength) < to; ++k) {
        const double start = double(k * tileLength);
        const QRectF part = across ? QRectF(start, band.top(), tileLength, band.height()).intersected(band)
                                   : QRectF(band.left(), start, band.width(), tileLength).intersected(band);
        auto tile = tiles.find(k);
        if (tile == tiles.end()) {
            tile = tiles.insert(k, drawTile(part));
        }
        painter.drawPixmap(where.topLeft() + part.topLeft(), *tile);
    }
    // Tiles wholly outside the strip are dropped; a tile that comes back on a later pass is drawn
    // again.
    for (auto tile = tiles.begin(); tile != tiles.end();) {
        const QRectF reach = across ? QRectF(where.left() + double(tile.key() * tileLength), 0, tileLength, 1)
                                    : QRectF(0, where.top() + double(tile.key() * tileLength), 1, tileLength);
        const bool inView = across ? reach.right() > 0 && reach.left() < width()
                                   : reach.bottom() > 0 && reach.top() < height();
        tile = inView ? std::next(tile) : tiles.erase(tile);
    }
}

QPixmap Marquee::drawTile(const QRectF& part) const {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels, so a 1024-pixel tile at ratio 1.5 is 1536 pixels long;
    // an empty part still gets one pixel.
    QPixmap tile(qMax(1, int(std::ceil(part.width() * ratio))),
                 qMax(1, int(std::ceil(part.height() * ratio))));
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    // Shifting by the part's corner puts that piece of the document at the tile's origin, and the
    // clip keeps the layout from drawing beyond it.
    painter.translate(-part.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = part;
    painter.setClipRect(part);
    item->documentLayout()->draw(&painter, context);
    return tile;
}

void Marquee::resizeEvent(QResizeEvent*) {
    // The tiles were cut to the band of the old size, so they cannot be reused.
    tiles.clear();
}
