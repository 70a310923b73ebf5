#pragma once

#include <QHash>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QVariant>

class QueryTableModel;

// Draws a cell from text laid out once per text, width and font, and fills its background or
// selection itself: laying text out and going through the style for every cell at every paint
// is what a grid repaint costs. A cell that shows the focus frame, or whose text does not fit,
// is drawn by the style.
class LaidOutTextPainter : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    LaidOutTextPainter(QTextOption::WrapMode wrapMode, QObject* parent);

    static QRect textArea(const QStyleOptionViewItem& cell);

private:
    const QStaticText& laidOut(const QStyleOptionViewItem& cell, int width) const;

    // How a cell marked for wrapping breaks its lines.
    QTextOption::WrapMode wrapMode;
    mutable QHash<QString, QStaticText> texts;
};

// Contact grid: a contact with unread messages is drawn orange-red and bold.
class ContactCellPainter : public LaidOutTextPainter {
public:
    ContactCellPainter(const QueryTableModel& model, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QueryTableModel& model;
};

// Conversation grid: received messages carry a red sender name, the selected row a bold one;
// dates read "dd/mm/yyyy hh:nn" and the text wraps, breaking a word longer than the column.
// The words a search found are marked in the text of the message it found.
class ConversationCellPainter : public LaidOutTextPainter {
public:
    ConversationCellPainter(const QueryTableModel& model, QObject* parent);

    // The column of the message text.
    static constexpr int textColumn = 2;

    // Marks the words (as textmatch::searchWords gives them) in the message with this ID; no
    // words mark nothing.
    void markWords(const QVariant& messageId, const QStringList& words);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Room for two lines of text, which a row has even for a shorter message.
    static int minimumRowHeight(const QFontMetrics& font);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool showsMarkedWords(const QModelIndex& index) const;
    void paintMarked(QPainter* painter, const QStyleOptionViewItem& cell) const;

    const QueryTableModel& model;
    QVariant markedMessage;
    QStringList markedWords;
};
