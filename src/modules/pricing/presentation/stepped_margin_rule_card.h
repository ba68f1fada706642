#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace korvel {

class AppServices;
class FieldErrorLabel;

/**
 * "Regla por rango de costo (Margen Escalonado)": the switch of the tiered default margin and, while it
 * is on, its limit and two margins. The fields are filled once from the stored rule and then belong to
 * the user; every change of a margin, and the limit once its field is left, saves the whole rule (an empty
 * margin stands for its default) or says why it cannot: a margin in the snack bar, and nothing is saved. A
 * limit that is blank or cannot be read as money is refused under its field and the stored limit stays; the
 * margins typed beside it are still saved.
 */
class SteppedMarginRuleCard : public QFrame
{
    Q_OBJECT

public:
    explicit SteppedMarginRuleCard(AppServices& services, QWidget* parent = nullptr);

private:
    void fillOnce();
    void refresh();
    void save(bool enabled);

    AppServices& _services;
    QCheckBox* _switch;
    QWidget* _fields;
    QLineEdit* _threshold;
    QLineEdit* _below;
    QLineEdit* _above;
    QLabel* _belowLabel;
    QLabel* _aboveLabel;
    FieldErrorLabel* _thresholdError = nullptr;
};

} // namespace korvel
