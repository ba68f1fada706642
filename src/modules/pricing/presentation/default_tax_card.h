#pragma once

#include <QFrame>
#include <optional>

class QComboBox;
class QLabel;

namespace korvel {

class AppServices;

/** "Impuesto predeterminado": the tax rate new products start with, chosen from four rates. */
class DefaultTaxCard : public QFrame
{
    Q_OBJECT

public:
    explicit DefaultTaxCard(AppServices& services, QWidget* parent = nullptr);

    /** "Sin IVA", "0%", "8%", "16%", or any other rate as its basis points and " bps". */
    static QString rateText(std::optional<int> rateBps);

private:
    void refresh();

    AppServices& _services;
    QLabel* _subtitle;
    QComboBox* _rates;
};

} // namespace korvel
