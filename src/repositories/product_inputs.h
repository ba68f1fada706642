#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace korvel {

/** One code of a new product and its type ("upc_primary", "upc_previous", "internal", "supplier"). */
struct ProductCodeInput
{
    QString code;
    QString type;
};

/** What ProductRepository::create stores; unset optional inputs store NULL. */
struct NewProduct
{
    QList<ProductCodeInput> codes;
    QString name;
    qint64 salePriceCents = 0;
    QString unit;
    std::optional<QString> brand;
    std::optional<QString> shortName;
    std::optional<QString> variant;
    std::optional<QString> imagePath;
    std::optional<QString> presentationUnit;
    std::optional<QString> categoryId;
    std::optional<QString> familyId;
    std::optional<qint64> costPriceCents;
    std::optional<qint64> wholesalePriceCents;
    std::optional<qint64> specialPrice1Cents;
    std::optional<qint64> specialPrice2Cents;
    std::optional<qint64> taxRateBps;
    std::optional<double> presentationValue;
    std::optional<double> minStockQuantity;
    QString inventoryMode = QStringLiteral("individual");
    /** "physical", "service", "recharge" or "membership". */
    QString itemType = QStringLiteral("physical");
    /** "confirmed", or "pending_review" for a product kept despite similar ones. */
    QString reviewStatus = QStringLiteral("confirmed");
};

/**
 * A value the caller must give: a field of this type cannot be left out of a designated initializer,
 * so an edit never clears a column by omission.
 */
template <typename T> struct Required
{
    Required(T v)
        : value(std::move(v))
    { }
    template <typename U>
    requires std::is_constructible_v<T, U&&> Required(U&& v)
        : value(std::forward<U>(v))
    { }
    T value;
};

/** Every editable field of a product; a NULL (nullopt) clears the column. */
struct ProductEdit
{
    Required<QString> name;
    Required<std::optional<QString>> shortName;
    Required<std::optional<QString>> brand;
    Required<QString> itemType;
    Required<std::optional<QString>> variant;
    Required<std::optional<double>> presentationValue;
    Required<std::optional<QString>> presentationUnit;
    Required<std::optional<QString>> categoryId;
    Required<std::optional<QString>> familyId;
    Required<qint64> salePriceCents;
    Required<std::optional<qint64>> costPriceCents;
    Required<std::optional<qint64>> wholesalePriceCents;
    Required<std::optional<qint64>> specialPrice1Cents;
    Required<std::optional<qint64>> specialPrice2Cents;
    Required<std::optional<qint64>> taxRateBps;
    Required<QString> unit;
    Required<std::optional<QString>> imagePath;
    Required<QString> inventoryMode;
    Required<std::optional<double>> minStockQuantity;
};

/** A sale mode to add; see ProductRepository::addSaleMode. */
struct NewSaleMode
{
    QString productId;
    /** "preset", "weight", "amount", "promotion" or "wholesale_threshold". */
    QString modeType;
    std::optional<QString> label;
    std::optional<double> presetQuantity;
    std::optional<qint64> presetPriceCents;
    std::optional<double> allowedIncrement;
    bool autoApply = false;
    int sortOrder = 0;
};

} // namespace korvel
