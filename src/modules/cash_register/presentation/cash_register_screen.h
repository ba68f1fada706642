#pragma once

#include "database/tables/cash_movements_table.h"
#include "database/tables/cash_registers_table.h"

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

/**
 * The "Corte" tab: follows this device's open shift. Without one it shows the opening form ("Abrir
 * caja" with the float); with one, the summary of the shift (float, expected cash, total sold, its cash
 * movements) and the way to every step around its end: watched products, cash count, shift change,
 * closing, the history of closings and the full report.
 */
class CashRegisterScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CashRegisterScreen(AppServices& services, QWidget* parent = nullptr);

    /** The shift shown by the summary, as last emitted. */
    const std::optional<CashRegister>& shift() const { return _shift; }

private:
    void showShift(const std::optional<CashRegister>& shift);
    QWidget* buildForm();
    QWidget* buildSummary();
    void openRegister();
    void countCash();
    void showFigures(qint64 expected, qint64 totalSold);
    void showMovements(const std::vector<CashMovement>& movements);

    AppServices& _services;
    AsyncView* _view;
    QStackedWidget* _pages;
    std::optional<CashRegister> _shift;
    // The opening form.
    QWidget* _form = nullptr;
    QLineEdit* _floatInput = nullptr;
    FieldErrorLabel* _floatError = nullptr;
    BusyButton* _openButton = nullptr;
    // The summary, rebuilt for each new shift.
    QWidget* _summary = nullptr;
    QLabel* _openedAt = nullptr;
    QLabel* _float = nullptr;
    QLabel* _expected = nullptr;
    /** The cash the open shift is expected to hold, as last shown. */
    qint64 _expectedCents = 0;
    QLabel* _totalSold = nullptr;
    QVBoxLayout* _movements = nullptr;
};

} // namespace korvel
