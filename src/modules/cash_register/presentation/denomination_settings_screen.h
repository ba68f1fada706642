#pragma once

#include <QList>
#include <QWidget>
#include <optional>

class QGridLayout;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * The bill and coin values of the advanced cash count. The two lists are edited in memory, both kept
 * non-empty together and free of repeated values, and stored together by "Guardar".
 */
class DenominationSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DenominationSettingsScreen(AppServices& services, QWidget* parent = nullptr);

    const QList<qint64>& bills() const { return _bills; }
    const QList<qint64>& coins() const { return _coins; }

    /**
     * Adds @p cents to the bills or the coins, largest first. Nothing happens for nothing or a value of 0
     * or less; a value already in either list is refused with a snack bar. Answers whether it was added.
     */
    bool addValue(bool toBills, std::optional<qint64> cents);
    /** Removes @p cents unless it is the last value of both lists (refused with a snack bar). */
    bool removeValue(qint64 cents);
    void restoreDefaults();

private:
    void loadFromProfile();
    void askForValue(bool toBills);
    void save();
    void rebuild();
    void fillSection(QGridLayout* grid, bool bills);

    AppServices& _services;
    bool _loaded = false;
    QList<qint64> _bills;
    QList<qint64> _coins;
    QGridLayout* _billChips;
    QGridLayout* _coinChips;
    BusyButton* _saveButton;
};

} // namespace korvel
