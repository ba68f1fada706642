#include "modules/sales/presentation/recharge_quick_pick.h"

#include "korvel_register_shared/money.h"
#include "repositories/recharge_repository.h"
#include "repositories/repository_runner.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel {

RechargeQuickPick::RechargeQuickPick(RepositoryRunner& db, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rechargeQuickPick"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget;
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setMaximumHeight(6);
    progress->setTextVisible(false);
    _message = new QLabel;
    _message->setObjectName(QStringLiteral("rechargePickMessage"));
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("rechargePickList"));
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setMaximumHeight(220);
    _pages->addWidget(progress);
    _pages->addWidget(_message);
    _pages->addWidget(_list);
    layout->addWidget(_pages);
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
        if (amount.commissionCents >= 1)
            text += QStringLiteral("\n     + comisión ") + Money::format(amount.commissionCents);
        text += QStringLiteral("    ·    ") + Money::format(amount.amountCents + amount.commissionCents);
        _list->addItem(text);
    }
    _pages->setCurrentWidget(_list);
    setHighlighted(_highlighted);
}

void RechargeQuickPick::setHighlighted(int index)
{
    _highlighted = index;
    if (index >= 0 && index < _list->count())
        _list->setCurrentRow(index);
}

} // namespace korvel
