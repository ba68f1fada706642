#pragma once

#include "database/tables/cash_registers_table.h"
#include "database/tables/sale_items_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class CancelSaleDialog;
struct SaleReceiptAmounts;

/**
 * One stored sale as an on-screen receipt that accounts for its returns and a cancellation: what was sold,
 * what came back, what the customer keeps, the amounts before and after and how it was paid. From it the
 * cashier prints a copy, cancels the sale with a reason or starts a return. It follows the sale, its lines,
 * its returns and this device's open shift as they change.
 */
class SaleTicketPreview : public QWidget
{
    Q_OBJECT

public:
    /** With @p showNewSaleButton a "Nueva venta" button closes the page the preview stands on. */
    SaleTicketPreview(AppServices& services, const Sale& sale, bool showNewSaleButton, QWidget* parent = nullptr);
    ~SaleTicketPreview() override;

    const QString& saleId() const { return _sale.id; }

    /** Everything the receipt shows, read in one go. */
    struct Snapshot
    {
        std::optional<Sale> sale;
        std::vector<SaleItem> items;
        /** Newest first. */
        std::vector<SaleReturn> returns;
        QHash<QString, QString> userNames;
        std::optional<CashRegister> openShift;
    };

private:
    void show(const Snapshot& snapshot);
    QWidget* buildContent();
    void addBanners(QVBoxLayout* layout);
    void addHeader(QVBoxLayout* layout);
    void addLines(QVBoxLayout* layout, const SaleReceiptAmounts& amounts);
    void addAmounts(QVBoxLayout* layout, const SaleReceiptAmounts& amounts);
    void addPayment(QVBoxLayout* layout, const SaleReceiptAmounts& amounts);
    void addButtons(QVBoxLayout* layout, qint64 netTotalCents);
    void printCopy();
    void openCancelDialog(qint64 netTotalCents);
    void openReturn(const std::optional<QString>& preselectedItemId);
    QString userName(const QString& userId) const;

    AppServices& _services;
    Sale _sale;
    bool _showNewSaleButton;
    Snapshot _snapshot;
    AsyncView* _view;
    QPointer<CancelSaleDialog> _cancelDialog;
};

} // namespace korvel
