#include "platform/widgets/RowsInSight.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace {

class RowFitter : public QObject {
public:
    explicit RowFitter(QTableView& view) : QObject(&view), view(view) {
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        view.viewport()->installEventFilter(this);
        connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowFitter::fit);
        connect(view.model(), &QAbstractItemModel::modelReset, this, &RowFitter::fitLater);
        connect(view.model(), &QAbstractItemModel::rowsInserted, this, &RowFitter::fitLater);
        connect(view.model(), &QAbstractItemModel::dataChanged, this, &RowFitter::fitLater);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            fitLater();
        return false;
    }

private:
    // After the view has taken in the change and scrolled to its current row; changes that
    // come together are fitted once.
    void fitLater() {
        if (fitPending)
            return;
        fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitPending = false;
                fit();
            },
            Qt::QueuedConnection);
    }

    void fit() {
        if (fitting || view.model()->rowCount() == 0)
            return;
        fitting = true;
        // Grown rows push others out of sight and the current row may need scrolling to
        // again, which brings new rows into sight: a second pass fits those.
        for (int pass = 0; pass < 2; ++pass) {
            fitVisibleRows();
            if (view.currentIndex().isValid())
                view.scrollTo(view.currentIndex());
        }
        fitting = false;
    }

    void fitVisibleRows() {
        const int first = std::max(view.rowAt(0), 0);
        int last = view.rowAt(view.viewport()->height() - 1);
        if (last < 0)
            last = view.model()->rowCount() - 1;
        // The rows' own size: the hidden row header has no say in it.
        const QAbstractItemView& rows = view;
        for (int row = first; row <= last; ++row)
            view.verticalHeader()->resizeSection(row, rows.sizeHintForRow(row));
    }

    QTableView& view;
    bool fitting = false;
    bool fitPending = false;
};

} // namespace

void fitRowsInSight(QTableView& view) {
    new RowFitter(view);
}
