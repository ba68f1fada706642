/*
 * Lists the active top-up amounts from a watched query and emits the row number of a clicked one.
 * Each result goes to show(), which stores the amounts and rebuilds the rows in the same order, so
 * a row number is also an index into amounts(). The highlight is kept as a number apart from the
 * list, which lets it survive a rebuild.
 */
#include "modules/sales/presentation/recharge_quick_pick.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/list_pages.h"
#include "repositories/recharge_repository.h"
#include "repositories/repository_runner.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvel {

RechargeQuickPick::RechargeQuickPick(RepositoryRunner& db, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rechargeQuickPick"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new ListPages(QStringLiteral("rechargePickMessage"), QStringLiteral("rechargePickList"), 220);
    _message = _pages->message();
    _list = _pages->list();
    layout->addWidget(_pages);
    // Only the row is reported; _highlighted changes through setHighlighted() alone.
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Q_EMIT clicked(_list->row(item)); });
    db.watch<std::vector<RechargeAmount>>(
        RechargeRepository::watchedTables(), this, [](Repositories& r) { return r.recharges().watchActiveAmounts(); },
        [this](const std::vector<RechargeAmount>& amounts) { show(amounts); },
        [this](const KorvelError& error) {
            _message->setText(QStringLiteral("Error: ") + error.message());
            _pages->setCurrentWidget(_message);
        });
}

void RechargeQuickPick::show(const std::vector<RechargeAmount>& amounts)
{
    _amounts = amounts;
    if (amounts.empty()) {
        _message->setText(QStringLiteral("No hay montos de recarga configurados. Ve a Ajustes → Recargas."));
        _pages->setCurrentWidget(_message);
        return;
    }
    _list->clear();
    for (const RechargeAmount& amount : amounts) {
        QString text = QStringLiteral("☎  Recarga ") + Money::format(amount.amountCents);
        // The commission line appears from one cent up, while the total is always shown: 10000
        // cents with a commission of 100 ends in the text for 10100, and with none it repeats
        // 10000.
        if (amount.commissionCents >= 1)
            text += QStringLiteral("\n     + comisión ") + Money::format(amount.commissionCents);
        text += QStringLiteral("    ·    ") + Money::format(amount.amountCents + amount.commissionCents);
        _list->addItem(text);
    }
    _pages->setCurrentWidget(_list);
    // Clearing the list dropped its current row, so the remembered one is applied again.
    setHighlighted(_highlighted);
}

void RechargeQuickPick::setHighlighted(int index)
{
    // Stored even when no such row exists yet, so an index set while loading takes effect once
    // show() has filled the list. If 3 is stored and only two amounts remain, no row is
    // highlighted here, but the 3 is kept for a longer list.
    _highlighted = index;
    if (index >= 0 && index < _list->count())
        _list->setCurrentRow(index);
}

} // namespace korvel
