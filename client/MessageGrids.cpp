#include "client/MessageGrids.h"

#include "client/TabsF.h"
#include "platform/widgets/QueryTableModel.h"

#include <QDateTime>

namespace {
const QColor unreadBackground(0xFF, 0x45, 0x00);
const QColor receivedSender(0xFF, 0x00, 0x00);
constexpr int senderColumn = 0;
constexpr int dateColumn = 1;
constexpr int minimumTextLines = 2;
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

QSize ConversationCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), option.fontMetrics.lineSpacing() * minimumTextLines + 6));
    return size;
}
