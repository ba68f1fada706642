#pragma once

#include "database/tables/cash_registers_table.h"
#include "database/tables/sale_items_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"

#include <QHash>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class FieldErrorLabel;
struct ReturnOutcome;

/**
 * The page on which the cashier takes back part or all of one stored sale: how much of each line comes back
 * and one reason for the whole return. The refund leaves this device's open shift, so without one the form
 * is not offered. What was typed stays while the sale's lines and returns change underneath.
 */
class ProcessReturnScreen : public QWidget
{
    Q_OBJECT

public:
    /** @p preselectedItemId, a line of the sale, starts filled with all that can still come back. */
    ProcessReturnScreen(AppServices& services, const Sale& sale, std::optional<QString> preselectedItemId = {},
                        QWidget* parent = nullptr);
    ~ProcessReturnScreen() override;

    /** What the screen reads in one go. */
    struct Snapshot
    {
        std::optional<CashRegister> openShift;
        std::vector<SaleItem> items;
        std::vector<SaleReturn> returns;
    };

private:
    struct LineRow
    {
        QLabel* detail = nullptr;
        QLineEdit* input = nullptr;
        /** Under the line: why its quantity cannot be read; nothing is taken back while one says so. */
        FieldErrorLabel* error = nullptr;
    };

    void show(const Snapshot& snapshot);
    QWidget* buildForm();
    void refreshRows();
    void applyPreselection();
    double alreadyReturned(const QString& itemId) const;
    void confirm();
    void finished(const ReturnOutcome& outcome);

    AppServices& _services;
    Sale _sale;
    std::optional<QString> _preselectedItemId;
    bool _preselectionApplied = false;
    Snapshot _snapshot;
    AsyncView* _view;
    QStackedWidget* _pages = nullptr;
    QWidget* _form = nullptr;
    QLabel* _noShift = nullptr;
    QHash<QString, LineRow> _rows;
    QLineEdit* _reason = nullptr;
    BusyButton* _confirm = nullptr;
};

} // namespace korvel
