// The grid model over rows that change: views hear only of what changed.
#include "platform/widgets/QueryTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Rows held in memory, replaced as a whole the way a query's rows are when it opens again.
class Rows : public db::RowSource {
public:
    // Every field gets the given name, with the other two members zero.
    explicit Rows(QStringList names) {
        for (const QString& name : names)
            fieldList.append({name, 0, 0});
    }
    // Swaps all rows at once and announces it only through dataChanged, leaving QueryTableModel to
    // work out what differs.
    void replace(QVector<db::Row> now) {
        rows = std::move(now);
        emit dataChanged();
    }
    void rename(int column, const QString& name) {
        fieldList[column].name = name;
        emit dataChanged();
    }
    const QVector<db::FieldInfo>& fields() const override { return fieldList; }
    const QVector<db::Row>& allRows() const override { return rows; }
    // The current record is the first row, or -1 when there are none.
    int recNo() const override { return rows.isEmpty() ? -1 : 0; }
    void moveTo(int) override {}
    bool canMove() const override { return true; }

private:
    QVector<db::FieldInfo> fieldList;
    QVector<db::Row> rows;
};

// An ID and a text, matching the ID and CONTENT fields.
db::Row message(int id, const QString& text) {
    return {id, text};
}

const QVector<db::Row> three = {message(1, "oi"), message(2, "tudo bem?"), message(3, "sim")};

} // namespace

class TestQueryModel : public QObject {
    Q_OBJECT

private slots:
    void viewsHearOnlyOfWhatChanged_data() {
        QTest::addColumn<QVector<db::Row>>("before");
        QTest::addColumn<QVector<db::Row>>("after");
        QTest::addColumn<QString>("told");
        // Identical rows emit no signal at all.
        QTest::newRow("the same rows") << three << three << "";
        QTest::newRow("a new message at the end")
            << three << (three + QVector<db::Row>{message(4, "até já")}) << "inserted 3-3";
        // Row 2 keeps its ID and changes its text, so it is reported as changed, not as removed
        // and inserted.
        QTest::newRow("the last row filled in")
            << three << QVector<db::Row>{three[0], three[1], message(3, "sim!")} << "changed 2-2";
        QTest::newRow("the last row gone") << three << three.mid(0, 2) << "removed 2-2";
        // One dataChanged covers rows 1 to 2 even though row 2 is unchanged, then row 3 is
        // inserted.
        QTest::newRow("a row changed and one added")
            << three << QVector<db::Row>{three[0], message(2, "e aí?"), three[2], message(4, "ok")}
            << "changed 1-2 inserted 3-3";
        // A list that shares no row with the old one resets the model instead of being diffed.
        QTest::newRow("another conversation") << three << QVector<db::Row>{message(7, "bom dia")} << "reset";
        QTest::newRow("first rows") << QVector<db::Row>{} << three << "inserted 0-2";
        // Losing every row resets rather than reporting removed 0-2.
        QTest::newRow("every row gone") << three << QVector<db::Row>{} << "reset";
    }
    void viewsHearOnlyOfWhatChanged() {
        QFETCH(QVector<db::Row>, before);
        QFETCH(QVector<db::Row>, after);
        QFETCH(QString, told);
        Rows rows({"ID", "CONTENT"});
        rows.replace(before);
        QueryTableModel model(rows, {{"ID", "ID"}, {"CONTENT", "Mensagem"}});
        // Checks each signal against the model's counts and data and fails the test on any
        // mismatch.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList heard;
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { heard << "reset"; });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) {
                    heard << QString("inserted %1-%2").arg(first).arg(last);
                });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex&, int first, int last) {
            heard << QString("removed %1-%2").arg(first).arg(last);
        });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& from, const QModelIndex& to) {
                    heard << QString("changed %1-%2").arg(from.row()).arg(to.row());
                });
        rows.replace(after);
        QCOMPARE(heard.join(' '), told);
        QCOMPARE(model.rowCount(), after.size());
        // Column 1 is CONTENT, compared with each row's second value.
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.data(model.index(row, 1)), after[row][1]);
    }

    void otherFieldsResetTheModel() {
        Rows rows({"ID", "CONTENT"});
        rows.replace(three);
        // Only ID is mapped; renaming a field changes the field list, which no row diff can
        // describe, so the model resets once.
        QueryTableModel model(rows, {{"ID", "ID"}});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        rows.rename(1, "USUARIO");
        QCOMPARE(resets.count(), 1);
    }
};

QTEST_MAIN(TestQueryModel)
#include "tst_query_model.moc"
