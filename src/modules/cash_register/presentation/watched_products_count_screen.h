#pragma once

#include "repositories/watched_products_repository.h"

#include <QMap>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class FieldErrorLabel;

/**
 * "Productos vigilados": one physical count per watched, not archived product, beside its stock in the
 * system, with the difference shown as it is typed. Inputs start from this shift's count, else the
 * product's latest count.
 *
 * With a shift id, "Guardar conteo" stores the counts for that shift (a late count of the outgoing
 * shift while a hand-over is pending) and closes the page. Without one (the register opening), it emits
 * counted() with product id → counted quantity and closes the page; nothing is stored. A count that is
 * no quantity or below zero is refused in words under its row, and neither is done until it is mended or
 * cleared. Escape leaves without a result.
 */
class WatchedProductsCountScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WatchedProductsCountScreen(AppServices& services, std::optional<QString> registerId = std::nullopt,
                                        QWidget* parent = nullptr);

    /** The counts typed now: trimmed text, "," read as ".", empty and non-numeric fields left out. */
    QMap<QString, double> typedCounts() const;

    /** What the screen reads, in one go. */
    struct Data
    {
        std::vector<WatchedProductWithStock> products;
        QHash<QString, WatchedProductCount> latest;
        std::vector<WatchedProductCount> shiftCounts;
    };

Q_SIGNALS:
    void counted(const QMap<QString, double>& counts);

private:
    struct Row
    {
        QString productId;
        double stock = 0;
        QLineEdit* input = nullptr;
        QLabel* pill = nullptr;
        /** The "Sistema" tile, which follows the stock as the pill does. */
        QLabel* stockLabel = nullptr;
        /** Under the row: why its count cannot be read; the screen saves nothing while one says so. */
        FieldErrorLabel* error = nullptr;
    };

    void showData(const Data& loaded);
    void refreshPill(const Row& row);
    WatchedCounts orderedCounts() const;
    void save();

    AppServices& _services;
    std::optional<QString> _registerId;
    AsyncView* _view;
    BusyButton* _saveButton = nullptr;
    std::vector<Row> _rows;
};

/** A quantity as the count screen shows it: whole numbers bare (12), others with three decimals (12.500). */
QString watchedQuantityText(double value);

/** The difference tile's text: "Pendiente", "Sin diferencia", "Sobra x" or "Falta x". */
QString watchedDifferenceText(const QString& typed, double stock);

} // namespace korvel
