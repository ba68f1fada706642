/*
 * Feeds a list model successive versions of a ticket's lines and checks through signal spies that
 * it reports just the difference while the remaining lines keep their order. Selection and a
 * reordered list come last on the same model, so each step builds on the rows the one before left.
 */
#include "modules/sales/presentation/ticket_items_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

TicketItemsModel::Row row(const QString& id, double quantity = 1)
{
    TicketItem line {id, u"t"_s, u"p"_s, u"Producto "_s + id, quantity, 1, 100, 0, std::nullopt, {}};
    return {line, u"$1.00 c/u"_s, QString::number(quantity), u"$1.00"_s};
}

TEST(TicketItemsModelTest, UpdatesRowsInPlace)
{
    TicketItemsModel model;
    model.setRows({row(u"a"_s), row(u"b"_s), row(u"c"_s)});
    // The spies attach after the first fill, so its signals are not counted; from here on their
    // counts add up across calls.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setRows({row(u"a"_s), row(u"b"_s, 2), row(u"c"_s), row(u"d"_s)});
    EXPECT_EQ(inserted.size(), 1);
    // Argument 1 is the first row inserted: "d" lands behind "a", "b" and "c", at 3.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    ASSERT_EQ(changed.size(), 1) << "only the line whose quantity changed repaints";
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);

    model.setRows({row(u"a"_s), row(u"b"_s, 2), row(u"d"_s)});
    EXPECT_EQ(removed.size(), 1);
    // "c" was at row 2; without it "d" moves up from 3 to 2.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.rowOf(u"d"_s), 2);

    model.setSelectedLineId(u"b"_s);
    EXPECT_TRUE(model.data(model.index(1), TicketItemsModel::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), TicketItemsModel::SelectedRole).toBool());

    model.setRows({row(u"d"_s), row(u"a"_s)});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowOf(u"d"_s), 0) << "another order starts over";
}

} // namespace
