#pragma once

#include "database/tables/cash_registers_table.h"
#include "korvel_register_shared/cash_count.h"

#include <QMap>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * Opening the register at login: count the float received (checked against what the last closing
 * left), count the watched products when there are any, then "Abrir caja". Only the total of the count
 * becomes the shift's opening float; the counts live as long as this screen.
 */
class OpeningScreen : public QWidget
{
    Q_OBJECT

public:
    OpeningScreen(AppServices& services, QString deviceId, QWidget* parent = nullptr);

private:
    struct History
    {
        bool anyClosed = false;
        /** The newest closed shift with a counted amount. */
        std::optional<CashRegister> lastClosing;
        /** Who closed it, when known. */
        std::optional<QString> closedByName;
    };

    void showHistory(const History& history);
    void countCash();
    void countWatched();
    /** After a count: the focus to the next step to do (the watched products, else "Abrir caja"). */
    void focusNextStep();
    void openRegister();
    void refresh();

    AppServices& _services;
    QString _deviceId;
    std::optional<History> _history;
    bool _hasWatched = false;
    std::optional<CashCount> _count;
    std::optional<QMap<QString, double>> _watchedCounts;

    QLabel* _intro;
    QWidget* _setupBox;
    QWidget* _lastClosingBox;
    QLabel* _previousCashier;
    QLabel* _closedAt;
    QLabel* _moneyLeft;
    QPushButton* _countButton;
    QWidget* _summary;
    QLabel* _countedTotal;
    QLabel* _comparison;
    QPushButton* _watchedButton;
    BusyButton* _openButton;
    QLabel* _note;
};

} // namespace korvel
