#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

namespace korvel {

/** A membership plan as typed in the new-plan dialog. */
struct NewPlan
{
    QString name;
    qint64 priceCents = 0;
    int days = 30;
};

/**
 * "Nuevo plan de membresía": name, price and days of validity (30 at first). "Crear" accepts (Enter
 * in the last field too); "Cancelar", Escape or closing rejects.
 */
class NewPlanDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewPlanDialog(QWidget* parent = nullptr);

    /**
     * The plan to create, or nothing for a blank name, a price that is not an amount above 0, or a length
     * not above 0. Days that do not read as a whole number count as 30.
     */
    std::optional<NewPlan> plan() const;

private:
    QLineEdit* _name;
    QLineEdit* _price;
    QLineEdit* _days;
};

} // namespace korvel
