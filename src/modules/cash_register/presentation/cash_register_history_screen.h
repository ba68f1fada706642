#pragma once

#include "database/tables/cash_registers_table.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace korvel {

class AppServices;
class AsyncView;
class ShiftHistoryListModel;

/**
 * "Historial de cortes": every closed shift of every device, newest first, under a heading per day,
 * with its expected and counted cash and its difference; can be narrowed to one day. Embedded (in the
 * reports screen) it has no title bar. A shift opens its full report (a click, or Enter on it). Reads
 * nothing until it is first shown, and follows changes only while shown.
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

    AppServices& _services;
    AsyncView* _view;
    QPushButton* _dayChip;
    QToolButton* _clearDay;
    QListView* _list;
    ShiftHistoryListModel* _model;
    QLabel* _empty;
    std::optional<std::vector<CashRegister>> _history;
    std::optional<QDate> _pickedDay;
};

} // namespace korvel
