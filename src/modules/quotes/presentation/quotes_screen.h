#pragma once

#include "database/tables/quotes_table.h"
#include "modules/quotes/presentation/quote_tile.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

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
    /**
     * A screen's worth of rows is built at once, the rest a few per turn of the event loop: a row of widgets
     * takes a millisecond or two to build and style, and a hundred at once held the window.
     */
    static constexpr size_t FirstTiles = 12;
    static constexpr size_t TilesPerTurn = 10;

    QWidget* buildList();
    void showQuotes(const std::vector<Quote>& quotes);
    /** Adds up to @p count more rows of the listed quotes, and asks for the next ones while some are missing. */
    void addTiles(size_t count);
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
    /** The quotes listed, their rows built so far (in order) and the layout that holds them. */
    std::vector<Quote> _listed;
    std::vector<QuoteTile*> _tiles;
    QVBoxLayout* _tileLayout = nullptr;
    QTimer _moreTiles;
};

} // namespace korvel
