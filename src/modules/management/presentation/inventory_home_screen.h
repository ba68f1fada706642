#pragma once

#include "database/tables/families_table.h"
#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QStackedWidget;

namespace korvel {

class AppServices;
class FamilyStockListModel;
class ListPages;
class ProductSearchProvider;

/**
 * "Inventario (F4)": goods are received by scanning. Enter on a code that matches exactly (any letter
 * case) opens the stock dialog of that product at once; otherwise the highlighted name match opens,
 * waiting for the search when it has not answered yet. The arrows move the highlight while the field
 * holds a text. A product of a family opens the family's entry page instead. With an empty field the
 * families are listed with their stock; a click opens the family's entry page.
 *
 * Active while it is shown (its tab selected, nothing pushed over it): only then do its keys act and
 * does the search field take the focus back.
 */
class InventoryHomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit InventoryHomeScreen(AppServices& services, QWidget* parent = nullptr);

    bool isActive() const { return isVisible(); }
    /** The row highlighted among the name matches. */
    int highlight() const { return _highlight; }

private:
    void onTextChanged(const QString& text);
    void showMatches(const std::vector<Product>& products);
    void submit();
    void finishSubmit(const QString& text);
    void openProduct(const Product& product);
    void openFamily(const QString& familyId);
    void pushFamilyPage(const Family& family);
    void showFamilies(const std::vector<Family>& rows, ListPages* families);
    void resetSearch();
    void focusSearchSoon();
    bool moveHighlight(int step);
    /** Marks and scrolls to the highlighted match. */
    void showHighlight();
    QString query() const;

    AppServices& _services;
    QLineEdit* _search;
    QStackedWidget* _body;
    QListView* _matchList;
    ListPages* _matches;
    QStandardItemModel* _matchRows;
    FamilyStockListModel* _families;
    ProductSearchProvider* _searchProvider;
    /** The matches last delivered, and the text they answer. */
    std::vector<Product> _results;
    std::optional<QString> _resultsText;
    /** An Enter waiting for the name search of this text. */
    std::optional<QString> _pendingSubmit;
    int _highlight = 0;
};

} // namespace korvel
