#include "client/MessageGrids.h"

#include "client/TabsF.h"
#include "platform/widgets/QueryTableModel.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace {
const QColor unreadBackground(0xFF, 0x45, 0x00);
const QColor receivedSender(0xFF, 0x00, 0x00);
constexpr int senderColumn = 0;
constexpr int dateColumn = 1;
constexpr int minimumTextLines = 2;
constexpr int maxCachedSizes = 4096;
} // namespace

ContactCellPainter::ContactCellPainter(const QueryTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model(model) {}

void ContactCellPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (model.fieldValue(index.row(), "QTD").toLongLong() > 0) {
        option->backgroundBrush = unreadBackground;
        option->font.setBold(true);
    }
}

ConversationCellPainter::ConversationCellPainter(const QueryTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model(model) {}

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
    if (model.fieldValue(index.row(), "IDUSERFROM").toInt() != UsuarioAtual.ID)
        option->palette.setColor(QPalette::Text, receivedSender);
    if (option->state & QStyle::State_Selected) {
        option->font.setBold(true);
        option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
    }
}

namespace {

// What a cell's look depends on besides its text. The grid has one font, drawn bold in the
// selected row's sender cell.
QString cellKey(int width, const QFont& font, const QString& text) {
    return QString::number(width) + (font.bold() ? u'B' : u'|') + text;
}

template <typename Value>
void remember(QHash<QString, Value>& cache, const QString& key, const Value& value) {
    if (cache.size() >= maxCachedSizes)
        cache.clear();
    cache.insert(key, value);
}

} // namespace

QSize ConversationCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString key = QString::number(index.column()) + '|' +
                        cellKey(option.rect.width(), option.font, index.data().toString());
    if (const auto cached = sizes.constFind(key); cached != sizes.cend())
        return *cached;
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), option.fontMetrics.lineSpacing() * minimumTextLines + 6));
    remember(sizes, key, size);
    return size;
}

// The style draws the cell's background, selection and focus; the text is drawn from lines
// laid out once.
void ConversationCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = cell.text;
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty())
        return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    cell.text = text;
    const QStaticText& lines = laidOut(cell, textRect.width());
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role =
        (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    const QRect placed =
        QStyle::alignedRect(cell.direction, (cell.displayAlignment & Qt::AlignVertical_Mask) | Qt::AlignLeft,
                            QSize(textRect.width(), int(std::ceil(lines.size().height()))), textRect);
    painter->save();
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, role));
    painter->drawStaticText(placed.topLeft(), lines);
    painter->restore();
}

const QStaticText& ConversationCellPainter::laidOut(const QStyleOptionViewItem& cell, int width) const {
    const QString key = QString::number(int(cell.displayAlignment)) + '|' +
                        QString::number(int(cell.features & QStyleOptionViewItem::WrapText)) + '|' +
                        cellKey(width, cell.font, cell.text);
    if (const auto cached = texts.constFind(key); cached != texts.cend())
        return *cached;
    QString text = cell.text;
    text.replace('\n', QChar::LineSeparator);
    QStaticText lines(text);
    lines.setTextFormat(Qt::PlainText);
    QTextOption layout(QStyle::visualAlignment(cell.direction, cell.displayAlignment) &
                       Qt::AlignHorizontal_Mask);
    layout.setWrapMode((cell.features & QStyleOptionViewItem::WrapText)
                           ? QTextOption::WrapAtWordBoundaryOrAnywhere
                           : QTextOption::ManualWrap);
    lines.setTextOption(layout);
    lines.setTextWidth(width);
    lines.prepare(QTransform(), cell.font);
    remember(texts, key, lines);
    return texts[key];
}
