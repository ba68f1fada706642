#pragma once

#include "database/tables/products_table.h"
#include "database/tables/sale_modes_table.h"
#include "modules/products/application/sale_mode_kind.h"

#include <QWidget>
#include <vector>

class QPushButton;

namespace korvel {

class AppServices;
class AsyncView;
class SaleModeChipFlow;
class SaleModeDialog;
struct DraftSaleMode;

/**
 * The stored sale modes of an existing product, kept live: a mode added in the dialog is stored at
 * once, and a chip's delete retires its mode at once, without confirmation. Both writes check on the
 * worker that the signed-in user may still edit products and their special rules. Its kind follows the
 * product's stored unit.
 */
class LiveSaleModesSection : public QWidget
{
    Q_OBJECT

public:
    LiveSaleModesSection(AppServices& services, const Product& product, QWidget* parent = nullptr);

    QPushButton* addButton() const;

private:
    void showModes(const std::vector<SaleMode>& modes);
    void openDialog();
    void store(SaleModeDialog& dialog, const DraftSaleMode& mode);
    void retire(int position);
    void showFailure(const QString& message);

    AppServices& _services;
    Product _product;
    SaleModeKind _kind;
    AsyncView* _view;
    SaleModeChipFlow* _flow;
    std::vector<SaleMode> _modes;
};

} // namespace korvel
