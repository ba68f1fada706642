#pragma once

#include "database/tables/families_table.h"

#include <QWidget>
#include <array>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace korvel {

class AppServices;
class BusyButton;
class FieldErrorLabel;
class KorvelError;
struct FamilyInput;

/**
 * "Nueva familia" / "Editar familia": name, category, inventory mode and, for the modes that push
 * prices to their members, the suggested cost and sale price. Enter moves to the next field and saves
 * from the last one; a refused save keeps the form open with its reason, a saved one closes it.
 */
class FamilyFormScreen : public QWidget
{
    Q_OBJECT

public:
    FamilyFormScreen(AppServices& services, std::optional<Family> family, QWidget* parent = nullptr);

    /**
     * The gross margin of the suggested prices in basis points, halves away from zero; nothing without
     * both prices or with a sale price of 0.
     */
    static std::optional<qint64> marginBps(std::optional<qint64> saleCents, std::optional<qint64> costCents);

    /**
     * Saves the form; a change of mode that moves stock (into the shared stock, or leaving it unsold in
     * the family) asks first.
     */
    void save();

    /** The question before a change to @p newMode that moves @p moved units, saying where they go. */
    static QString modeChangeQuestion(const QString& newMode, double moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString selectedMode() const;
    void refreshPriceFields();
    void loadCategories();
    FamilyInput input() const;
    void write(const FamilyInput& values);
    void showError(const KorvelError& error);
    void close();

    AppServices& _services;
    const std::optional<Family> _family;
    QLineEdit* _name;
    QComboBox* _category;
    QButtonGroup* _modes;
    QWidget* _prices;
    QLineEdit* _cost;
    QLineEdit* _sale;
    std::array<FieldErrorLabel*, 2> _priceErrors {};
    QLabel* _error;
    BusyButton* _saveButton;
};

} // namespace korvel
