#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

class QueryTableModel;

// Contact grid: a contact with unread messages is drawn orange-red and bold.
class ContactCellPainter : public QStyledItemDelegate {
public:
    ContactCellPainter(const QueryTableModel& model, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QueryTableModel& model;
};

// Conversation grid: received messages carry a red sender name, the selected row a bold one;
// dates read "dd/mm/yyyy hh:nn" and the text wraps.
class ConversationCellPainter : public QStyledItemDelegate {
public:
    ConversationCellPainter(const QueryTableModel& model, QObject* parent);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QStaticText& laidOut(const QStyleOptionViewItem& cell, int width) const;

    const QueryTableModel& model;
    // Laying out wrapped text is the costly part of fitting and painting rows: a text keeps
    // its size and its lines for a given column width and font.
    mutable QHash<QString, QSize> sizes;
    mutable QHash<QString, QStaticText> texts;
};
