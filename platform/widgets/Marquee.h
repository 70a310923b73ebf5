#pragma once

#include "platform/widgets/BannerStrip.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QTextDocument>
#include <QWidget>

// A strip across which one item moves without end, 1 pixel every 10 ms: from the right edge
// to the left (horizontal) or from the bottom edge to the top (vertical, centred across),
// with a gap as wide or as high as the strip between two passes. The item is light HTML
// (<b>, <i>, <u>, <s>, <font color>, <span style="font-size">, <br>, ...); text that holds
// no markup shows as it is.
class Marquee : public BannerStrip {
    Q_OBJECT

public:
    enum class Direction { Horizontal, Vertical };

    explicit Marquee(QWidget* parent = nullptr);

    void setDirection(Direction direction);
    Direction direction() const { return movement; }
    void setHtml(const QString& lightHtml);
    QString html() const { return source; }

    // Where the item is drawn now, in strip coordinates.
    QRectF itemRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutItem();
    void moveTo(qint64 milliseconds) override;
    QPixmap drawTile(const QRectF& part) const;

    Direction movement = Direction::Horizontal;
    QString source;
    QFont itemFont;
    QTextDocument* item;
    qint64 travelled = 0;
    QHash<qint64, QPixmap> tiles;
};
