#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace korvel {

class AppServices;

/**
 * "Regla por rango de costo (Margen Escalonado)": the switch of the tiered default margin and, while it
 * is on, its limit and two margins. The fields are filled once from the stored rule and then belong to
 * the user; every change saves the whole rule (an empty or unreadable field stands for its default) or
 * says in the snack bar why it cannot. A limit with a comma waits until its field is left.
 */
class SteppedMarginRuleCard : public QFrame
{
    Q_OBJECT

public:
    explicit SteppedMarginRuleCard(AppServices& services, QWidget* parent = nullptr);

private:
    void fillOnce();
    void refresh();
    void saveAsTyped(QLineEdit* field);
    void save(bool enabled);

    AppServices& _services;
    QCheckBox* _switch;
    QWidget* _fields;
    QLineEdit* _threshold;
    QLineEdit* _below;
    QLineEdit* _above;
    QLabel* _belowLabel;
    QLabel* _aboveLabel;
};

} // namespace korvel
