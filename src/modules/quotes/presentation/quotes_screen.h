#pragma once

#include "database/tables/quotes_table.h"
#include "modules/quotes/presentation/quote_tile.h"

#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;

namespace korvel {

class AppServices;
class AsyncView;
class FloatingActionButton;
class KorvelError;
class QuoteEditor;

/**
 * "Pedidos": the 100 newest quotes and the quote editor. From a quote's menu it is edited, renamed, turned
 * into an open ticket of "Ventas" (charged at the quoted total) or into a layaway, cancelled, printed or
 * deleted. Failures of these steps show their message in the snack bar; a failed save keeps the draft.
 */
class QuotesScreen : public QWidget
{
    Q_OBJECT

public:
    /** @p openSales brings the window to "Ventas" with its search focused. */
    QuotesScreen(AppServices& services, std::function<void()> openSales, QWidget* parent = nullptr);

    QuoteEditor* editor() const { return _editor; }

private:
    QWidget* buildList();
    void showQuotes(const std::vector<Quote>& quotes);
    void showList();
    void showEditor();

    void onAction(QuoteAction action, const Quote& quote);
    void onSaved(const Quote& quote, bool wasNew, bool andPrint);
    void _startNewQuote();
    void _startEditingQuote(const Quote& quote);
    void _editQuoteCustomerName(const Quote& quote);
    void promptCustomerName(const Quote& quote);
    void rename(const Quote& quote, const QString& name);
    void _convert(const Quote& quote);
    void _cancel(const Quote& quote);
    void _deleteQuote(const Quote& quote);
    void remove(const Quote& quote);
    void showFailure(const KorvelError& error);

    AppServices& _services;
    std::function<void()> _openSales;
    QStackedWidget* _pages;
    QWidget* _listPage = nullptr;
    AsyncView* _view = nullptr;
    FloatingActionButton* _newButton = nullptr;
    QuoteEditor* _editor;
};

} // namespace korvel
