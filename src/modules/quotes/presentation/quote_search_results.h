#pragma once

#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QKeyEvent;

namespace korvel {

class ListPages;

/**
 * The active products matching the quote editor's search: display name and sale price per row, "Sin
 * resultados" or "Error: " + the failure. The search field keeps the focus: Up and Down move the
 * highlight, Enter takes the highlighted row (see handleKey); a click takes a row too.
 */
class QuoteSearchResults : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaximumRows = 50;

    explicit QuoteSearchResults(QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& message);
    /** Shows the active ones of @p products, best first. */
    void showProducts(const std::vector<Product>& products);
    /** The active matches shown now; empty while loading. */
    const std::vector<Product>& products() const { return _products; }
    /** The row the arrows highlighted, if any. */
    std::optional<Product> highlighted() const;

    /**
     * Up and Down (move the highlight) and Enter or Return (emit enterPressed with the highlighted product, or
     * nothing when no row is highlighted). Returns whether @p key was one of them.
     */
    bool handleKey(const QKeyEvent& key);

Q_SIGNALS:
    void chosen(const korvel::Product& product);
    void enterPressed(const std::optional<korvel::Product>& highlighted);

private:
    ListPages* _pages;
    std::vector<Product> _products;
};

} // namespace korvel
