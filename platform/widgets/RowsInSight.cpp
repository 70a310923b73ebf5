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
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
        forgetFitted();
        connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowFitter::fit);
        connect(view.horizontalHeader(), &QHeaderView::sectionResized, this, &RowFitter::refitAll);
        QAbstractItemModel* model = view.model();
        connect(model, &QAbstractItemModel::modelReset, this, &RowFitter::refitAll);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowFitter::refitAll);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    fitted.insert(first, last - first + 1, false);
                    fitLater();
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    if (first < fitted.size())
                        fitted.remove(first, std::min(last, int(fitted.size()) - 1) - first + 1);
                    fitLater();
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    for (int row = topLeft.row(); row <= bottomRight.row() && row < fitted.size(); ++row)
                        fitted[row] = false;
                    fitLater();
                });
    }

protected:
    // A taller or shorter view brings other rows into sight; a wider one resizes the columns,
    // which the header reports itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view.viewport() && event->type() == QEvent::Resize)
            fitLater();
        else if (watched != view.viewport() &&
                 (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            refitAll();
        return false;
    }

private:
    void forgetFitted() { fitted = QVector<bool>(view.model()->rowCount(), false); }

    void refitAll() {
        forgetFitted();
        fitLater();
    }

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

    // A row keeps its fitted height until its text, the column widths or the font change.
    void fitVisibleRows() {
        if (fitted.size() != view.model()->rowCount())
            forgetFitted();
        const int first = std::max(view.rowAt(0), 0);
        int last = view.rowAt(view.viewport()->height() - 1);
        if (last < 0)
            last = view.model()->rowCount() - 1;
        // The rows' own size: the hidden row header has no say in it.
        const QAbstractItemView& rows = view;
        for (int row = first; row <= last; ++row) {
            if (fitted[row])
                continue;
            view.verticalHeader()->resizeSection(row, rows.sizeHintForRow(row));
            fitted[row] = true;
        }
    }

    QTableView& view;
    // Per model row: whether its height is fitted to its text as it stands.
    QVector<bool> fitted;
    bool fitting = false;
    bool fitPending = false;
};

} // namespace

void fitRowsInSight(QTableView& view) {
    new RowFitter(view);
}
