// Rows of a wrapping table fitted to their text as they come into sight, and fitted again when
// their text, the column width or the rows before them change.
#include "platform/widgets/RowsInSight.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

const QString shortText = "curta";
const QString longText = QString("palavra ").repeated(40);

class TestRowsInSight : public QObject {
    Q_OBJECT

private:
    QStandardItemModel model;
    QTableView view;

    // The first row in sight that is not as high as the view itself reckons its text needs now
    // (a header keeps rows at its minimum), or nothing when they all are.
    QString misfit() const {
        int last = view.rowAt(view.viewport()->height() - 1);
        if (last < 0)
            last = model.rowCount() - 1;
        for (int row = std::max(view.rowAt(0), 0); row <= last; ++row) {
            const int wanted = std::max(static_cast<const QAbstractItemView&>(view).sizeHintForRow(row),
                                        view.verticalHeader()->minimumSectionSize());
            if (view.rowHeight(row) != wanted)
                return QString("row %1: %2 high, its text needs %3")
                    .arg(row)
                    .arg(view.rowHeight(row))
                    .arg(wanted);
        }
        return {};
    }

private slots:
    void init() {
        model.clear();
        for (int row = 0; row < 6; ++row)
            model.appendRow(new QStandardItem(row == 2 ? longText : shortText));
        view.setModel(&model);
        view.setWordWrap(true);
        QFont font = view.font();
        font.setPixelSize(15);
        view.setFont(font);
        view.verticalHeader()->hide();
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(400, 600);
        fitRowsInSight(view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));
    }

    void cleanup() { view.setModel(nullptr); }

    void rowsFollowTheirTextWidthAndNeighbours() {
        QVERIFY(view.rowHeight(2) > view.rowHeight(0));

        model.item(0)->setText(longText);
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QVERIFY(view.rowHeight(0) > view.rowHeight(1));

        model.item(2)->setText(shortText);
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));

        view.resize(250, 600);
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));

        model.insertRow(1, new QStandardItem(longText));
        model.insertRow(0, new QStandardItem(shortText));
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QCOMPARE(model.item(2)->text(), longText);

        model.removeRows(0, 2);
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));
    }
};

} // namespace

QTEST_MAIN(TestRowsInSight)
#include "tst_rows_in_sight.moc"
