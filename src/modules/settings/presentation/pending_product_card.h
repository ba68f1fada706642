#pragma once

#include "database/tables/products_table.h"
#include "repositories/product_similarity_match.h"

#include <QFrame>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;

/**
 * One product waiting for review: its name, code, price and creation day, its three closest
 * look-alikes (score 0.5 or more) each with "Unir a este", and "Confirmar como nuevo", "Unir a otro..."
 * and "Editar". While its own confirmation or merge runs, its buttons are off; other cards stay usable.
 */
class PendingProductCard : public QFrame
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const Product&)> confirm;
        std::function<void(const Product&, const Product&)> merge;
        std::function<void(const Product&)> searchAndMerge;
        std::function<void(const Product&)> edit;
    };

    PendingProductCard(AppServices& services, const Product& product, Actions actions, QWidget* parent = nullptr);

    const Product& product() const { return _product; }
    /** Shows @p product; another product, or a changed name, asks for look-alikes again. */
    void setProduct(const Product& product);
    void setWorking(bool working);
    bool isWorking() const { return _working; }

private:
    void requestMatches();
    void showMatches(const std::vector<ProductSimilarityMatch>& matches);
    void refreshHeader();

    AppServices& _services;
    Product _product;
    Actions _actions;
    bool _working = false;
    QLabel* _name;
    QLabel* _details;
    QLabel* _busy;
    QWidget* _matches;
    QVBoxLayout* _matchColumn;
    std::vector<QPushButton*> _buttons;
    std::vector<QPushButton*> _matchButtons;
    QObject* _request = nullptr;
};

} // namespace korvel
