#pragma once

#include "database/tables/products_table.h"

#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class ProductSearchProvider;
class ProductTile;

/**
 * "Productos creados": the catalogue looked up one product at a time. A scanned code with Enter opens
 * that product; a typed name lists the matches, each to open, price, mark as watched or remove. The
 * owner also reaches the archived products. The search field keeps the keyboard while the screen is in
 * front, except while the user moves through the result rows.
 */
class ProductListScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ProductListScreen(AppServices& services, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _search; }
    /** Focuses the search field after the next round of events. */
    void focusSearchSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void showResults(const std::vector<Product>& products);
    void openExactMatch();
    void activate(const Product& product);
    void openForm(const QString& productId);
    void toggleWatched(const Product& product);
    void openArchived();
    void refreshOwnerParts();
    bool focusInsideResults() const;

    AppServices& _services;
    QLabel* _total;
    QLineEdit* _search;
    QToolButton* _archived;
    QStackedWidget* _body;
    QLabel* _prompt;
    AsyncView* _results;
    ProductSearchProvider* _searchProvider;
    QList<ProductTile*> _tiles;
};

} // namespace korvel
