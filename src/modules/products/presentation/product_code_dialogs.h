#pragma once

#include "database/tables/products_table.h"
#include "repositories/product_similarity_match.h"

#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace korvel {

/** Which refusal of a duplicated code to show. */
enum class CodeInUseDialogKind
{
    /** A typed code that another product already has: "Código ya en existencia". */
    TypedCode,
    /** A code the save would store: "Código ya registrado". */
    CodeToStore,
};

/** Tells that @p code belongs to @p owner; waits until "Entendido" (or Escape) closes it. */
void showCodeInUseDialog(QWidget* parent, CodeInUseDialogKind kind, const QString& code, const Product& owner);

/** The user's answer to similar existing products. */
struct SimilarProductDecision
{
    enum class Choice
    {
        Cancel,
        UseExisting,
        CreateNew,
    };
    Choice choice = Choice::Cancel;
    /** The product picked with "Usar este". */
    std::optional<Product> product;
};

/**
 * "Coincidencias de productos encontradas": one card per match, best first. A card or its "Usar este"
 * answers UseExisting; "Crear nuevo producto independiente" answers CreateNew; "Cancelar", Escape or
 * closing answers Cancel.
 */
SimilarProductDecision showSimilarProductDialog(QWidget* parent, const std::vector<ProductSimilarityMatch>& matches);

} // namespace korvel
