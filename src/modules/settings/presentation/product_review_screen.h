#pragma once

#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QListView;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class PendingProductCard;
class PendingProductListModel;

/**
 * "Artículos por revisar": the products saved although they looked like others, oldest first. Each
 * card proposes the closest look-alikes; the owner confirms the product as new, merges it into a
 * proposed or searched product (its codes and stock go along, the duplicate is archived), or edits it.
 * "Confirmar todos (N)" settles every card at once after a question.
 *
 * The products are rows of one list view ("pendingProductList") painted by a delegate, and one card
 * beside it shows the current row with its look-alikes, so an import that sends thousands of products to
 * review costs no more widgets, nor look-alike searches, than one.
 */
class ProductReviewScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ProductReviewScreen(AppServices& services, QWidget* parent = nullptr);

    /** The badge of a similarity score: "84% similitud" for 0.836, orange from 0.8 up, blue below. */
    static QString badgeText(double score);
    static QString badgeColour(double score);

    /** Asks, then merges @p duplicate into @p target. */
    void mergeInto(const Product& duplicate, const Product& target);
    void confirmAsNew(const Product& product);
    void confirmAll();

    /** The list, its rows and the card of the current row (tests). */
    QListView* list() const { return _list; }
    const PendingProductListModel& model() const { return *_model; }
    PendingProductCard* card() const { return _card; }

private:
    void showProducts(const std::vector<Product>& products);
    void setWorking(const QString& productId, bool working);
    /** Shows the current row's product in the card, or hides the card when there is none. */
    void showCurrent();

    AppServices& _services;
    AsyncView* _view;
    BusyButton* _confirmAll;
    QWidget* _empty;
    QWidget* _content;
    PendingProductListModel* _model;
    QListView* _list;
    QVBoxLayout* _cardColumn;
    PendingProductCard* _card = nullptr;
    int _listed = 0;
};

} // namespace korvel
