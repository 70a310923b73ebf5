#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace db {
class RowSource;
}
class ConversationCellPainter;
class QLabel;
class QLineEdit;
class QTableView;

// The search bar above the message entry: finds the messages of the open conversation that
// hold every word typed, whatever their case and accents, newest first, selects the one found
// and marks the words in it. The conversation is held whole, so the search runs over its rows.
class ConversationSearch : public QWidget {
    Q_OBJECT

public:
    ConversationSearch(db::RowSource& conversation, QTableView& grid, ConversationCellPainter& painter,
                       QWidget* parent);

    // Shows the bar with the focus in its field and the text there selected.
    void open();
    // Hides the bar and unmarks the words.
    void dismiss();

    enum class Direction { Older, Newer };
    // The next message in the direction from the one found last, round past either end; a new
    // search text, or a conversation without the message found last, starts at the newest.
    void findNext(Direction direction);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<int> matchingRow(const QStringList& words, Direction direction) const;
    int rowOfFoundMessage() const;
    void showFound(int row, const QStringList& words);
    void unmark();

    db::RowSource& conversation;
    QTableView& grid;
    ConversationCellPainter& painter;
    QLineEdit* field = nullptr;
    QLabel* outcome = nullptr;
    // The ID of the message found last and the words it was found by.
    QVariant foundMessage;
    QStringList foundWords;
};
