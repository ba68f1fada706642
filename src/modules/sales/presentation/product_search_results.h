#pragma once

#include "modules/sales/application/product_matches.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListView;

namespace korvel {

class ListPages;
class ProductMatchListModel;

/**
 * The matches of the search text under the selling screen's search field: name, internal code, codes
 * and stock, price; a click chooses one. Not navigated by keyboard (Enter adds the best match).
 * Shows the rows ProductMatches read, painted by one delegate: an answer builds no widget and reads
 * nothing more.
 */
class ProductSearchResults : public QWidget
{
    Q_OBJECT

public:
    explicit ProductSearchResults(QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& message);
    /** The active matches in their order. */
    void showMatches(std::vector<ProductMatch> matches);

Q_SIGNALS:
    void chosen(const korvel::Product& product);

private:
    ListPages* _pages = nullptr;
    QLabel* _message = nullptr;
    QListView* _list = nullptr;
    ProductMatchListModel* _model = nullptr;
};

} // namespace korvel
