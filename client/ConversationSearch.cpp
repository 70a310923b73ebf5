/*
 * Builds the search bar hidden and turns Enter in its field into a step through the conversation's
 * rows. findNext splits the field into words, and matchingRow walks the rows in a circle from the
 * row of the last find. showFound then records that message's ID and words, hands them to the
 * painter to mark, selects the row and scrolls to it. The stored ID and words decide whether the
 * next step resumes from that message or starts over at the newest; unmark clears both, together
 * with the marks.
 */
#include "client/ConversationSearch.h"

#include "client/MessageGrids.h"
#include "platform/base/TextMatch.h"
#include "platform/db/RowSource.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

ConversationSearch::ConversationSearch(db::RowSource& conversation, QTableView& grid,
                                       ConversationCellPainter& painter, QWidget* parent)
    : QWidget(parent), conversation(conversation), grid(grid), painter(painter) {
    setObjectName("PnPesquisa");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    field = new QLineEdit(this);
    field->setObjectName("EdPesquisa");
    field->setAccessibleName("Pesquisar");
    field->setPlaceholderText("Pesquisar na conversa");
    field->installEventFilter(this);
    auto* caption = new QLabel("Pesquisar:", this);
    caption->setBuddy(field);
    outcome = new QLabel(this);
    outcome->setObjectName("LbPesquisa");
    row->addWidget(caption);
    row->addWidget(field, 1);
    row->addWidget(outcome);
    // Editing the text clears an earlier "not found" note, which belonged to the old words.
    connect(field, &QLineEdit::textEdited, outcome, &QLabel::clear);
    hide();
}

void ConversationSearch::open() {
    show();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void ConversationSearch::dismiss() {
    hide();
    outcome->clear();
    unmark();
    emit dismissed();
}

bool ConversationSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter steps to older messages and Shift+Enter to newer ones; both keys are consumed, so
        // the field never receives them.
        findNext(key->modifiers() & Qt::ShiftModifier ? Direction::Newer : Direction::Older);
        return true;
    }
    return false;
}

void ConversationSearch::findNext(Direction direction) {
    const QStringList words = textmatch::searchWords(field->text());
    // With no words, nothing changes: not the note, not the marks.
    if (words.isEmpty())
        return;
    if (const std::optional<int> row = matchingRow(words, direction)) {
        outcome->clear();
        showFound(*row, words);
    } else {
        outcome->setText("Nenhuma mensagem encontrada.");
        unmark();
    }
}

std::optional<int> ConversationSearch::matchingRow(const QStringList& words, Direction direction) const {
    const QVector<db::Row>& rows = conversation.allRows();
    const int count = int(rows.size());
    const int textField = conversation.fieldIndex("CONTENT");
    // Only the same words resume from the last find; changed text starts over.
    const int found = words == foundWords ? rowOfFoundMessage() : -1;
    // A new search goes from just past the newest row towards the older ones.
    const int from = found < 0 ? count : found;
    const int step = found < 0 || direction == Direction::Older ? -1 : 1;
    for (int taken = 1; taken <= count; ++taken) {
        // Adding count before the second modulo keeps negative values in range. With 5 rows, a new
        // search from 5 stepping -1 visits 4, 3, 2, 1, 0, and a step back from row 0 wraps to 4.
        // Each row is visited once, the starting row last, and with no rows the loop does not run.
        const int row = ((from + step * taken) % count + count) % count;
        if (textmatch::matchesAll(rows.at(row).at(textField).toString(), words))
            return row;
    }
    return std::nullopt;
}

int ConversationSearch::rowOfFoundMessage() const {
    // Null until a search has found something, or after unmark.
    if (foundMessage.isNull())
        return -1;
    const int idField = conversation.fieldIndex("ID");
    const QVector<db::Row>& rows = conversation.allRows();
    // Scans from the newest end and gives -1 when the message is no longer in the conversation.
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (rows.at(row).at(idField) == foundMessage)
            return row;
    }
    return -1;
}

void ConversationSearch::showFound(int row, const QStringList& words) {
    foundWords = words;
    foundMessage = conversation.allRows().at(row).at(conversation.fieldIndex("ID"));
    painter.markWords(foundMessage, words);
    // The current row moves only when the source allows it; the grid still scrolls to the row
    // either way.
    if (conversation.canMove())
        conversation.moveTo(row);
    grid.scrollTo(grid.model()->index(row, ConversationCellPainter::textColumn));
    grid.viewport()->update();
}

void ConversationSearch::unmark() {
    foundMessage.clear();
    foundWords.clear();
    painter.markWords({}, {});
    // Repaints so the painter's cleared marks disappear from the visible cells.
    grid.viewport()->update();
}
