#pragma once

#include <QFrame>

class QCheckBox;

namespace korvel {

class AppServices;

/** "Redondeo automático de precios": the centavos rule and its two switches, each saved at once. */
class AutoRoundingRuleCard : public QFrame
{
    Q_OBJECT

public:
    explicit AutoRoundingRuleCard(AppServices& services, QWidget* parent = nullptr);

private:
    void refresh();

    AppServices& _services;
    QCheckBox* _prices;
    QCheckBox* _sales;
};

/** A row with a bold title, a muted subtitle and a switch at its end; answers the switch. */
QCheckBox* addSwitchRow(QLayout* layout, const QString& title, const QString& subtitle, const QString& objectName);

} // namespace korvel
