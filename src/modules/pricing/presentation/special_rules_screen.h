#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace korvel {

class AppServices;
class RuleTile;

/**
 * "Reglas especiales", the "Reglas" tab of the management frame: the pricing rules (default and tiered
 * margins, method, rounding, exchange rate, default tax, weighted cost) and the entry points of the
 * mass margin update, the produce wholesale rule and the built-in produce catalogue. Which cards show
 * follows the modules "Actualización de precios", "Mayoreo de frutas y verduras" and "Inventario
 * ponderado". Catalogue-wide writes re-check the user's rights on the database worker.
 */
class SpecialRulesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SpecialRulesScreen(AppServices& services, QWidget* parent = nullptr);

    /** The margin as the recalculation texts write it: shortest form with a decimal part (30.0, 32.5). */
    static QString marginText(double marginPercent);
    /** The exchange-rate tile's subtitle: "$17.50 por dólar", or the text of no rate. */
    static QString exchangeRateText(std::optional<double> pesosPerDollar);

private:
    void refresh();
    void editDefaultMargin();
    void applyDefaultMargin(std::optional<double> previous, std::optional<double> chosen);
    void askRecalculation(double marginPercent);
    void recalculateCatalogue(double marginPercent);
    void editExchangeRate();
    void askProduceImport();
    void importProduce();
    void openPage(QWidget* page);

    AppServices& _services;
    QWidget* _produceSection;
    QWidget* _priceSection;
    QWidget* _weightedCard;
    QLabel* _hint;
    RuleTile* _defaultMarginTile;
    RuleTile* _exchangeRateTile;
    bool _recalculating = false;
    bool _importing = false;
};

} // namespace korvel
