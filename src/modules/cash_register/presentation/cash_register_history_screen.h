#pragma once

#include "database/tables/cash_registers_table.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class QToolButton;

namespace korvel {

class AppServices;
class AsyncView;

/**
 * "Historial de cortes": every closed shift of every device, newest first, under a heading per day,
 * with its expected and counted cash and its difference; can be narrowed to one day. Embedded (in the
 * reports screen) it has no title bar. A shift opens its full report.
 */
class CashRegisterHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    CashRegisterHistoryScreen(AppServices& services, bool embedded, QWidget* parent = nullptr);

    /** Narrows the list to @p day (nothing: the whole history). */
    void setPickedDay(const std::optional<QDate>& day);

private:
    void showHistory();
    void pickDay();
    QWidget* tile(const CashRegister& shift);

    AppServices& _services;
    AsyncView* _view;
    QPushButton* _dayChip;
    QToolButton* _clearDay;
    std::optional<std::vector<CashRegister>> _history;
    std::optional<QDate> _pickedDay;
};

} // namespace korvel
