#pragma once

#include "database/tables/products_table.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace korvel {

class AppServices;
class ListPages;
class ProductHistoryBody;
class ProductSearchProvider;

/**
 * "Kardex (F8)": scan or type a product and read its stock movements, price changes and other
 * changes, optionally for a range of days. Enter picks the product with that code, else the first
 * name match; a click picks any of the first four matches. Typing another text, or Escape, drops the
 * selection; Escape with nothing selected passes on. Ctrl+D picks the range of days, Ctrl+Tab moves
 * between the three views and Ctrl+F opens the type filter. The page writes nothing.
 */
class ProductKardexScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ProductKardexScreen(AppServices& services, QWidget* parent = nullptr);

    const std::optional<Product>& selected() const { return _selected; }
    const std::optional<std::pair<QDate, QDate>>& range() const { return _range; }
    /** Limits the views to whole local days, from the first day's start to the start of the day after the last. */
    void setRange(std::optional<std::pair<QDate, QDate>> range);
    ProductHistoryBody* body() const { return _body; }

private:
    void onTextChanged(const QString& text);
    void showMatches(const std::vector<Product>& products);
    void submit();
    void select(const Product& product);
    bool dropSelection();
    void pickRange();
    void refreshBody();
    void focusSearchSoon();

    AppServices& _services;
    QLineEdit* _search;
    ListPages* _matches;
    QPushButton* _rangeChip;
    QToolButton* _clearRange;
    QStackedWidget* _content;
    ProductHistoryBody* _body;
    ProductSearchProvider* _searchProvider;
    std::vector<Product> _results;
    std::optional<QString> _resultsText;
    /** An Enter waiting for the name search of this text. */
    std::optional<QString> _pendingSubmit;
    std::optional<Product> _selected;
    std::optional<std::pair<QDate, QDate>> _range;
};

} // namespace korvel
