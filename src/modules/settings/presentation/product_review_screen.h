#pragma once

#include "database/tables/products_table.h"

#include <QHash>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class PendingProductCard;

/**
 * "Artículos por revisar": the products saved although they looked like others, oldest first. Each
 * card proposes the closest look-alikes; the owner confirms the product as new, merges it into a
 * proposed or searched product (its codes and stock go along, the duplicate is archived), or edits it.
 * "Confirmar todos (N)" settles every card at once after a question.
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

private:
    void showProducts(const std::vector<Product>& products);
    void setWorking(const QString& productId, bool working);

    AppServices& _services;
    AsyncView* _view;
    BusyButton* _confirmAll;
    QWidget* _empty;
    QWidget* _cards;
    QWidget* _cardsArea;
    QVBoxLayout* _cardColumn;
    QHash<QString, PendingProductCard*> _cardsById;
    int _listed = 0;
};

} // namespace korvel
