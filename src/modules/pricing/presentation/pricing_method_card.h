#pragma once

#include <QFrame>

namespace korvel {

class AppServices;
class PricingMethodSegments;

/** "Método de ganancia": the stored pricing method, changed at once when a segment is chosen. */
class PricingMethodCard : public QFrame
{
    Q_OBJECT

public:
    explicit PricingMethodCard(AppServices& services, QWidget* parent = nullptr);

private:
    void refresh();

    AppServices& _services;
    PricingMethodSegments* _segments;
};

} // namespace korvel
