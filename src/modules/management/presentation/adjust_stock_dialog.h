#pragma once

#include "database/tables/products_table.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;

namespace korvel {

class AppServices;
class BusyButton;
class FieldErrorLabel;
class KorvelError;

/**
 * The stock of one product changed by hand: "Agregar" receives goods with their purchase cost (and the
 * sale price for users who may change prices), "Quitar" takes stock out, "Fijar Fijo" sets the counted
 * stock. Each mode is offered only to users holding its permissions. The product row is the one the
 * dialog was opened with; the stock line follows the database.
 *
 * Enter walks quantity → cost → sale price → reason, and Enter in the reason applies. A quantity above
 * 500 is confirmed with the mouse; above 999,999 it is refused. A receipt whose cost falls to half the
 * previous one or less asks first. The price update and the stock move are written together or not at
 * all; a refusal is shown in the snack bar and the dialog stays open with what was typed. A quantity
 * the mode cannot take (unreadable, negative for "Fijar Fijo", not above zero otherwise) is refused
 * under its field.
 */
class AdjustStockDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        Add,
        Remove,
        SetExact,
    };

    AdjustStockDialog(AppServices& services, const Product& product, QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    void setMode(Mode mode);

    /** Checks everything, asks what must be asked, then writes; does nothing while a write runs. */
    void apply();

    /** Above this a quantity must be confirmed with the mouse. */
    static constexpr double LargeQuantity = 500;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Settled
    {
        double quantity = 0;
        std::optional<qint64> typedCost;
        std::optional<qint64> typedSalePrice;
    };

    bool can(const QString& permission) const;
    bool mayApply(Mode mode) const;
    bool weightedCostApplies() const;
    bool salePriceShown() const;
    void refreshPermissions();
    void refreshForm();
    /** Sizes the form to the fields the mode shows, so no empty band stays above the buttons. */
    void fitForm();
    void refreshStockLine();
    void refreshPreview();
    void onSalePriceChanged();
    void applyCostFromSalePrice();
    void focusNextAfter(QLineEdit* field);
    QString reasonOr(const QString& fallback) const;
    /** Shows @p refusal under @p field and gives it the focus; false (and the line hidden) for no refusal. */
    bool refuseIn(QLineEdit* field, FieldErrorLabel* error, const QString& refusal);
    /** Why the typed sale price cannot go with the receipt (unreadable, or not the family's), or empty. */
    QString salePriceRefusal() const;
    /** Why the typed cost cannot be stored (unreadable, a thousands comma, a third decimal, negative); empty when it
     * can. */
    QString costRefusal() const;
    /** Why @p mode cannot take @p quantity (as read from the field), or empty when it can. */
    static QString quantityRefusal(Mode mode, std::optional<double> quantity);

    /**
     * Shows a refused write: a quantity the product cannot move in (a fraction of a piece) under the
     * quantity field, anything else in the snack bar.
     */
    void showWriteFailure(const KorvelError& error);
    void applyExact(double quantity);
    void askCostDropThenWrite(Settled settled);
    void write(const Settled& settled);

    AppServices& _services;
    const Product _product;
    Mode _mode = Mode::Add;
    std::optional<double> _stock;
    std::optional<double> _defaultMarginPercent;
    bool _syncing = false;

    QLabel* _stockLine;
    QPushButton* _addSegment;
    QPushButton* _removeSegment;
    QPushButton* _exactSegment;
    QLabel* _quantityLabel;
    QLineEdit* _quantity;
    FieldErrorLabel* _quantityError;
    QLabel* _costLabel;
    QLineEdit* _cost;
    QLabel* _salePriceLabel;
    QLineEdit* _salePrice;
    FieldErrorLabel* _salePriceError;
    FieldErrorLabel* _costError;
    /** The family that sets the product's sale price, once read. */
    std::optional<QString> _priceSetter;
    QLabel* _preview;
    QLineEdit* _reason;
    QScrollArea* _scroll = nullptr;
    QPushButton* _cancel;
    BusyButton* _apply;
};

/**
 * Opens the stock dialog of @p product over @p parent without blocking; @p closed runs once it has closed,
 * whatever was written.
 */
void showAdjustStockDialog(QWidget* parent, AppServices& services, const Product& product,
                           std::function<void()> closed = {});

} // namespace korvel
