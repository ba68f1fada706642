#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/quotes_table.h"
#include "modules/quotes/application/quote_draft.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class ProductSearchProvider;
class QuoteSearchResults;

/**
 * The quote editor: a new quote or an open one being changed. The keyboard lives in the search field: Enter
 * adds the product with that code or the best match, Down and Up pick a result for Enter, Tab reaches the
 * price tiers, the client, the line buttons and the footer. Lines are priced at the selected tier while
 * special prices are on; the total is what the quote will store, and the line amounts spread its rounding.
 * Only the back arrow leaves without saving (and drops the draft); Escape in a dialog is its "Cancelar".
 */
class QuoteEditor : public QWidget
{
    Q_OBJECT

public:
    explicit QuoteEditor(AppServices& services, QWidget* parent = nullptr);

    /** An empty draft named @p customerName, no client, not tied to a stored quote. */
    void startNew(const QString& customerName);
    /** The stored quote's lines, client and name; the tier stays as it was. */
    void startEditing(const Quote& quote, std::vector<QuoteLine> lines);

    QLineEdit* searchField() const { return _search; }
    const QuoteDraft& draft() const { return _draft; }

Q_SIGNALS:
    /** The back arrow: the draft is gone. */
    void discarded();
    /** A save succeeded; the editor is reset. @p wasNew tells a creation from an update. */
    void saved(const korvel::Quote& quote, bool wasNew, bool andPrint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTierRow();
    QWidget* buildClientRow();
    QWidget* buildFooter();
    QWidget* lineRow(size_t index, const QuoteLine& line, qint64 amountCents, qint64 unitPriceCents);

    void reset();
    void refreshTitle();
    void refreshModules();
    void refreshLines();
    void orderTabs();
    void showClients(const std::vector<Client>& clients);
    void selectClientInCombo();

    void onSearchEdited(const QString& text);
    void addTopMatch();
    void addProduct(const Product& product);
    void appendLine(const Product& product, double quantity);
    void editLine(size_t index);
    void removeLine(size_t index);
    void changeTier(SpecialPriceTier tier);
    /** Runs @p change on the draft and shows the lines; a refused change shows its message. False when nothing changed.
     */
    bool changeDraft(const std::function<bool()>& change);
    void save(bool andPrint);
    void focusSearch();
    /** Whether the focus is on another control of the editor that the keyboard reached. */
    bool focusOnOwnControl() const;

    AppServices& _services;
    QuoteDraft _draft;
    std::optional<Quote> _editing;
    std::optional<QString> _clientId;
    QString _customerName;
    std::vector<Client> _clients;
    bool _saving = false;

    QLabel* _title = nullptr;
    QWidget* _tierRow = nullptr;
    QButtonGroup* _tiers = nullptr;
    QLabel* _banner = nullptr;
    QWidget* _clientRow = nullptr;
    QComboBox* _client = nullptr;
    QLineEdit* _search = nullptr;
    QuoteSearchResults* _results = nullptr;
    ProductSearchProvider* _productSearch = nullptr;
    QWidget* _linesBox = nullptr;
    QVBoxLayout* _linesLayout = nullptr;
    QLabel* _total = nullptr;
    QPushButton* _saveAndPrint = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace korvel
