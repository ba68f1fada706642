#pragma once

#include "database/tables/products_table.h"

#include <QFrame>

class QToolButton;

namespace korvel {

/**
 * One product of the product list: the watched eye, the shown name, the internal code and brand, the
 * price and, with "delete_products", the delete button. The row itself takes the keyboard focus; Enter
 * or Space (or a click) activates it.
 */
class ProductTile : public QFrame
{
    Q_OBJECT

public:
    ProductTile(const Product& product, bool canToggleWatched, bool canDelete, QWidget* parent = nullptr);

    const Product& product() const { return _product; }
    QToolButton* watchedButton() const { return _watched; }

Q_SIGNALS:
    void activated();
    void watchedToggled();
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Product _product;
    QToolButton* _watched;
};

} // namespace korvel
