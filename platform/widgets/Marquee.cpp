#include "platform/widgets/Marquee.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {
constexpr int stripHeight = 55;
constexpr int millisecondsPerPixel = 10;
constexpr int tileLength = 1024;

// The item is shown, never fetched: images and style sheets that the markup names are not loaded.
class ItemDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};
} // namespace

Marquee::Marquee(QWidget* parent)
    : QWidget(parent), clock(*this, millisecondsPerPixel, [this](qint64 ms) { moveTo(ms); }),
      itemFont(stripFont({"Segoe UI", "Open Sans", "DejaVu Sans"}, 33)), item(new ItemDocument(this)) {
    setFixedHeight(stripHeight);
    setFont(itemFont);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(stripAccessibleName());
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

void Marquee::start() {
    clock.start();
}

void Marquee::stop() {
    clock.stop();
}

void Marquee::layOutItem() {
    if (Qt::mightBeRichText(source)) {
        item->setHtml(source);
    } else if (movement == Direction::Horizontal) {
        item->setPlainText(
            QString(source).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\n', ' '));
    } else {
        item->setPlainText(source);
    }
    item->setTextWidth(-1);
    setAccessibleDescription(item->toPlainText());
    tiles.clear();
    update();
}

// The picture only slides along, so the strip scrolls what it shows and paints just the
// pixels that come into view; any other change repaints it whole.
void Marquee::moveTo(qint64 milliseconds) {
    const qint64 moved = milliseconds / millisecondsPerPixel - travelled;
    travelled += moved;
    if (moved == 0) {
        return;
    }
    const bool across = movement == Direction::Horizontal;
    if (moved > 0 && moved < (across ? width() : height())) {
        across ? scroll(-int(moved), 0) : scroll(0, -int(moved));
    } else {
        update();
    }
}

QRectF Marquee::itemRect() const {
    const QSizeF size = item->size();
    if (movement == Direction::Horizontal) {
        const qint64 period = qint64(size.width()) + width();
        const double x = width() - double(travelled % qMax<qint64>(period, 1));
        return {QPointF(x, (height() - size.height()) / 2), size};
    }
    const qint64 period = qint64(size.height()) + height();
    const double y = height() - double(travelled % qMax<qint64>(period, 1));
    return {QPointF((width() - size.width()) / 2, y), size};
}

// The item is drawn once into tiles along its way, which every frame then only copies.
void Marquee::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QRectF where = itemRect();
    const QSizeF size = item->size();
    const bool across = movement == Direction::Horizontal;
    const double length = across ? size.width() : size.height();
    const int tileCount = int(std::ceil(length / tileLength));
    tiles.resize(tileCount);
    for (int k = 0; k < tileCount; ++k) {
        const QRectF tile =
            across
                ? QRectF(k * tileLength, 0, qMin<double>(tileLength, length - k * tileLength), size.height())
                : QRectF(0, k * tileLength, size.width(), qMin<double>(tileLength, length - k * tileLength));
        const QRectF shown = tile.translated(where.topLeft());
        if (!shown.intersects(event->rect())) {
            continue;
        }
        if (tiles[k].isNull()) {
            tiles[k] = drawTile(tile);
        }
        painter.drawPixmap(shown.topLeft(), tiles[k]);
    }
}

QPixmap Marquee::drawTile(const QRectF& part) const {
    const qreal ratio = devicePixelRatioF();
    QPixmap tile((part.size() * ratio).toSize().expandedTo(QSize(1, 1)));
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    painter.translate(-part.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = part;
    painter.setClipRect(part);
    item->documentLayout()->draw(&painter, context);
    return tile;
}

void Marquee::showEvent(QShowEvent*) {
    clock.followVisibility();
}

void Marquee::hideEvent(QHideEvent*) {
    clock.followVisibility();
}
