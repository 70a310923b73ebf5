#include "platform/widgets/Marquee.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

namespace {
constexpr int stripHeight = 55;
constexpr int millisecondsPerPixel = 10;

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
    update();
}

void Marquee::moveTo(qint64 milliseconds) {
    travelled = milliseconds / millisecondsPerPixel;
    update();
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

void Marquee::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QRectF where = itemRect();
    painter.translate(where.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(event->rect()).translated(-where.topLeft());
    painter.setClipRect(context.clip);
    item->documentLayout()->draw(&painter, context);
}

void Marquee::showEvent(QShowEvent*) {
    clock.followVisibility();
}

void Marquee::hideEvent(QHideEvent*) {
    clock.followVisibility();
}
