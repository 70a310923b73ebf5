/*
 * This file holds the item delegates of the contact and conversation grids. LaidOutTextPainter
 * lays out each cell's text once as a QStaticText, caches it by width, alignment, wrapping,
 * boldness and text, and draws it itself. A focused cell, or text that does not fit, is drawn by
 * the standard delegate instead. ContactCellPainter highlights contacts with unread messages.
 * ConversationCellPainter formats dates, wraps sender and text, colours senders other than the
 * logged-in user, and keeps a minimum row height. For the one message set by markWords, it draws
 * the text through a QTextLayout with the words highlighted.
 */
#include "client/MessageGrids.h"

#include "client/TabsF.h"
#include "platform/base/TextMatch.h"
#include "platform/widgets/QueryTableModel.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
const QColor unreadBackground(0xFF, 0x45, 0x00);
const QColor receivedSender(0xFF, 0x00, 0x00);
const QColor markedWordBackground(0xFF, 0xE0, 0x40);
constexpr int senderColumn = 0;
constexpr int dateColumn = 1;
constexpr int minimumTextLines = 2;
// This caps the number of cached layouts. Reaching it empties the whole cache (see remember).
constexpr int maxCachedTexts = 4096;
} // namespace

ContactCellPainter::ContactCellPainter(const QueryTableModel& model, QObject* parent)
    : LaidOutTextPainter(QTextOption::WordWrap, parent), model(model) {}

void ContactCellPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // QTD is the contact's unread count. Because initStyleOption runs for every cell, every column
    // of a row with a count above zero gets the background and the bold font.
    if (model.fieldValue(index.row(), "QTD").toLongLong() > 0) {
        option->backgroundBrush = unreadBackground;
        option->font.setBold(true);
    }
}

ConversationCellPainter::ConversationCellPainter(const QueryTableModel& model, QObject* parent)
    : LaidOutTextPainter(QTextOption::WrapAtWordBoundaryOrAnywhere, parent), model(model) {}

// Only date-time values are formatted here, as day/month/year hours:minutes; other values use the
// base conversion.
QString ConversationCellPainter::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString("dd/MM/yyyy hh:mm");
    return QStyledItemDelegate::displayText(value, locale);
}

void ConversationCellPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The date stays on one line; sender and text wrap.
    if (index.column() != dateColumn)
        option->features |= QStyleOptionViewItem::WrapText;
    if (index.column() != senderColumn)
        return;
    // Rows sent by anyone other than the logged-in user get the sender colour as their Text
    // colour.
    if (model.fieldValue(index.row(), "IDUSERFROM").toInt() != UsuarioAtual.ID)
        option->palette.setColor(QPalette::Text, receivedSender);
    // A selected sender cell keeps its Text colour on the highlight and is made bold, so a
    // received sender stays coloured.
    if (option->state & QStyle::State_Selected) {
        option->font.setBold(true);
        option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
    }
}

QSize ConversationCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = LaidOutTextPainter::sizeHint(option, index);
    // The minimum is two lines plus 6 pixels. With a line spacing of 15, every row is at least 36
    // pixels high, however short its text.
    size.setHeight(std::max(size.height(), minimumRowHeight(option.fontMetrics)));
    return size;
}

int ConversationCellPainter::minimumRowHeight(const QFontMetrics& font) {
    return font.lineSpacing() * minimumTextLines + 6;
}

LaidOutTextPainter::LaidOutTextPainter(QTextOption::WrapMode wrapMode, QObject* parent)
    : QStyledItemDelegate(parent), wrapMode(wrapMode) {}

namespace {

int textMargin(const QStyleOptionViewItem& cell) {
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    // The margin on each side of the text is the style's focus-frame horizontal margin plus one.
    // Without a widget, the application style is used.
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
}

// The colours of a cell as the style picks them.
QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& cell) {
    if (!(cell.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    // An enabled cell uses Normal colours in an active window and Inactive colours otherwise.
    return (cell.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

void fillBackground(QPainter* painter, const QStyleOptionViewItem& cell) {
    if (cell.state & QStyle::State_Selected) {
        painter->fillRect(cell.rect, cell.palette.brush(colorGroup(cell), QPalette::Highlight));
    } else if (cell.backgroundBrush.style() != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        // The brush origin is moved to the cell's corner so that a patterned or gradient
        // background starts at each cell. It is restored afterwards.
        painter->setBrushOrigin(cell.rect.topLeft());
        painter->fillRect(cell.rect, cell.backgroundBrush);
        painter->setBrushOrigin(origin);
    }
}

bool fitsIn(const QStaticText& lines, const QRect& area) {
    return lines.size().width() <= area.width() && lines.size().height() <= area.height();
}

void remember(QHash<QString, QStaticText>& cache, const QString& key, const QStaticText& value) {
    // Emptying everything keeps the cache bounded without tracking use; layouts are simply rebuilt
    // on demand.
    if (cache.size() >= maxCachedTexts)
        cache.clear();
    cache.insert(key, value);
}

} // namespace

QRect LaidOutTextPainter::textArea(const QStyleOptionViewItem& cell) {
    const int margin = textMargin(cell);
    return cell.rect.adjusted(margin, 0, -margin, 0);
}

QSize LaidOutTextPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // The copy is filled by the subclass's initStyleOption, so sizing and painting use the same
    // text, font and features.
    initStyleOption(&cell, index);
    if (cell.text.isEmpty())
        return QStyledItemDelegate::sizeHint(option, index);
    // Text that does not wrap asks for its natural width, whatever the cell's.
    const bool wraps = cell.features & QStyleOptionViewItem::WrapText;
    const QSizeF text = laidOut(cell, wraps ? textArea(cell).width() : 0).size();
    // The width adds the margin back on both sides; the height is that of the laid-out text alone.
    return {int(std::ceil(text.width())) + 2 * textMargin(cell), int(std::ceil(text.height()))};
}

void LaidOutTextPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QRect area = textArea(cell);
    const QStaticText* lines = cell.text.isEmpty() ? nullptr : &laidOut(cell, area.width());
    // The cached layout is drawn only when it fits whole. A focused cell or overflowing text goes
    // to the base delegate, which receives the untouched option and fills its own copy.
    if ((cell.state & QStyle::State_HasFocus) || (lines && !fitsIn(*lines, area))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    fillBackground(painter, cell);
    if (!lines)
        return;
    const QPalette::ColorRole role =
        (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    // The text block takes the cell's vertical alignment within the area. Its horizontal alignment
    // is already in the layout's text option, so the block is placed left at the full width.
    const QRect placed =
        QStyle::alignedRect(cell.direction, (cell.displayAlignment & Qt::AlignVertical_Mask) | Qt::AlignLeft,
                            QSize(area.width(), int(std::ceil(lines->size().height()))), area);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(colorGroup(cell), role));
    painter->drawStaticText(placed.topLeft(), *lines);
}

// A text's lines depend on its width, alignment, wrapping and font. A grid draws in one font,
// made bold for some cells.
const QStaticText& LaidOutTextPainter::laidOut(const QStyleOptionViewItem& cell, int width) const {
    const bool wraps = cell.features & QStyleOptionViewItem::WrapText;
    // For width 200, alignment AlignLeft|AlignVCenter (129), wrapping, not bold and text "Oi", the
    // key is "200|129W|Oi".
    const QString key = QString::number(width) + '|' + QString::number(int(cell.displayAlignment)) +
                        (wraps ? u'W' : u'|') + (cell.font.bold() ? u'B' : u'|') + cell.text;
    if (const auto cached = texts.constFind(key); cached != texts.cend())
        return *cached;
    QString text = cell.text;
    // Line feeds become Unicode line separators, which the text layout treats as forced line
    // breaks.
    text.replace('\n', QChar::LineSeparator);
    QStaticText lines(text);
    lines.setTextFormat(Qt::PlainText);
    // Within a width the lines wrap and take their alignment; without one (a question for the
    // text's natural size) the text keeps its own lines.
    const bool inWidth = width > 0;
    // Only the horizontal part of the visual alignment is kept, mirrored for right-to-left cells.
    QTextOption layout(inWidth ? QStyle::visualAlignment(cell.direction, cell.displayAlignment) &
                                     Qt::AlignHorizontal_Mask
                               : Qt::AlignLeft);
    layout.setWrapMode(wraps && inWidth ? wrapMode : QTextOption::ManualWrap);
    lines.setTextOption(layout);
    // A width of -1 lets the text take its natural width with no wrapping limit.
    lines.setTextWidth(inWidth ? width : -1);
    // Glyph positions are prepared for the cell's font with no transform, so later draws reuse
    // them.
    lines.prepare(QTransform(), cell.font);
    remember(texts, key, lines);
    // This returns a reference to the element stored in the cache, not to the local copy, which
    // goes out of scope.
    return texts[key];
}

void ConversationCellPainter::markWords(const QVariant& messageId, const QStringList& words) {
    // An empty word list clears the marked message, so no cell is drawn with marks.
    markedMessage = words.isEmpty() ? QVariant() : messageId;
    markedWords = words;
}

void ConversationCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (!showsMarkedWords(index)) {
        LaidOutTextPainter::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    fillBackground(painter, cell);
    paintMarked(painter, cell);
}

bool ConversationCellPainter::showsMarkedWords(const QModelIndex& index) const {
    // Only the text cell of the row whose ID equals the marked message is marked; a null marker
    // matches no row.
    return index.column() == textColumn && !markedMessage.isNull() &&
           model.fieldValue(index.row(), "ID") == markedMessage;
}

// Laid out as the unmarked text is, so that marking moves no word.
void ConversationCellPainter::paintMarked(QPainter* painter, const QStyleOptionViewItem& cell) const {
    QString text = cell.text;
    text.replace('\n', QChar::LineSeparator);
    const QRect area = textArea(cell);
    QTextLayout layout(text, cell.font);
    QTextOption options(QStyle::visualAlignment(cell.direction, cell.displayAlignment) &
                        Qt::AlignHorizontal_Mask);
    options.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(options);
    QTextCharFormat marked;
    marked.setBackground(markedWordBackground);
    marked.setForeground(Qt::black);
    QList<QTextLayout::FormatRange> ranges;
    // The spans are found in the original text. Replacing each line feed with one separator
    // character keeps their positions valid in the laid-out text.
    for (const textmatch::Span& span : textmatch::occurrences(cell.text, markedWords))
        ranges.append({int(span.start), int(span.length), marked});
    layout.setFormats(ranges);
    qreal height = 0;
    layout.beginLayout();
    // Each line takes the full area width at the running height, so wrapping matches the unmarked
    // layout for the same width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    const QRect placed =
        QStyle::alignedRect(cell.direction, (cell.displayAlignment & Qt::AlignVertical_Mask) | Qt::AlignLeft,
                            QSize(area.width(), int(std::ceil(height))), area);
    const QPalette::ColorRole role =
        (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // This path has no fallback for text taller than the cell, so drawing is clipped to the cell's
    // rectangle.
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(colorGroup(cell), role));
    layout.draw(painter, placed.topLeft());
    painter->restore();
}
