#pragma once

#include "database/tables/recharge_amounts_table.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;

namespace korvel {

class ListPages;

class RepositoryRunner;

/**
 * The top-up menu under the selling screen's search field while it reads "recarga": the active amounts
 * with their commission and the total to charge, one highlighted. Follows the amounts live.
 */
class RechargeQuickPick : public QWidget
{
    Q_OBJECT

public:
    explicit RechargeQuickPick(RepositoryRunner& db, QWidget* parent = nullptr);

    /** The active amounts as last read; empty while loading. */
    const std::vector<RechargeAmount>& amounts() const { return _amounts; }
    void setHighlighted(int index);

Q_SIGNALS:
    /** A click on an amount: highlight it and sell it. */
    void clicked(int index);

private:
    void show(const std::vector<RechargeAmount>& amounts);

    std::vector<RechargeAmount> _amounts;
    int _highlighted = 0;
    ListPages* _pages = nullptr;
    QLabel* _message = nullptr;
    QListWidget* _list = nullptr;
};

} // namespace korvel
