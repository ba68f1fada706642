#pragma once

#include "repositories/movement_entry.h"
#include "repositories/movement_query.h"
#include "repositories/paused_search.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace korvel {

class AppServices;
class AsyncView;
class MovementListModel;

/**
 * "Movimientos (F9)": what happened to the stock, the prices and the catalogue, newest first, narrowed
 * by a search text, a kind ("Ver"), a cashier and one day or a range of days (today when it opens).
 * The list is one live query, re-pointed at each change of the filters. Reads only.
 */
class MovementHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    using DayRange = std::pair<QDate, QDate>;

    explicit MovementHistoryScreen(AppServices& services, QWidget* parent = nullptr);

    /**
     * The moments a range of whole local days covers: from the first day's midnight to the midnight
     * after the last day (exclusive), so a day of 23 or 25 hours is covered exactly.
     */
    static std::pair<QDateTime, QDateTime> rangeBounds(const DayRange& range);

    /** The query the list shows now. */
    MovementQuery currentQuery() const;
    void setRange(std::optional<DayRange> range);

private:
    QWidget* buildFilters();
    QWidget* buildDateRow();
    void loadUsers();
    /** Lists what the filters choose now. */
    void refresh();
    /** Lists what the filters choose once typing rests (a blank text at once). */
    void refreshAfterTyping();
    /** The read of currentQuery(), as it stands now. */
    std::function<std::vector<MovementEntry>(Repositories&)> readMovements() const;
    void showRows(const std::vector<MovementEntry>& rows);
    void pickDay();
    void pickRange();

    AppServices& _services;
    MovementFilter _filter = MovementFilter::all;
    std::optional<QString> _userId;
    std::optional<DayRange> _range;
    QLineEdit* _search;
    QComboBox* _kind = nullptr;
    QComboBox* _cashier = nullptr;
    QPushButton* _dayChip = nullptr;
    QPushButton* _rangeChip = nullptr;
    QToolButton* _clearRange = nullptr;
    AsyncView* _view;
    MovementListModel* _model;
    QListView* _list;
    QLabel* _empty;
    PausedSearch<std::vector<MovementEntry>>* _liveSearch = nullptr;
};

} // namespace korvel
