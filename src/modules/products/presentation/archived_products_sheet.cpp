/*
 * Shows archived products in a dialog and rebuilds the whole list each time the provider delivers
 * one. The constructor starts archivedProductsProvider, whose results go to showProducts and whose
 * errors go to the AsyncView. The row buttons hand their product to ProductRemoval and leave the
 * rows alone, so a row goes away only when a new list arrives.
 */
#include "modules/products/presentation/archived_products_sheet.h"

#include "modules/products/presentation/product_removal.h"
#include "repositories/catalog_watches.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/scrolling_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

ArchivedProductsSheet::ArchivedProductsSheet(AppServices& services, QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("archivedProductsSheet"));
    setWindowTitle(QStringLiteral("Productos archivados"));
    // Never narrower than 560: a parent window of 1000 by 800 gives max(560, 500) = 560 by 480.
    // Without a parent the size is left to Qt.
    if (parent && parent->window())
        resize(std::max(560, parent->window()->width() / 2), parent->window()->height() * 6 / 10);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Productos archivados"), this);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    // The view was created without a parent; adding it to the layout makes this dialog its parent
    // and so its owner.
    layout->addWidget(_view, 1);
    // Started last, so the view is already in place whenever the first answer comes.
    archivedProductsProvider(
        _services.db(), this, [this](const std::vector<Product>& products) { showProducts(products); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void ArchivedProductsSheet::showProducts(const std::vector<Product>& products)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // There is no early return: with no products the loop below does nothing, and the message is
    // published through the same last steps as a list.
    if (products.empty()) {
        auto* empty = new QLabel(QStringLiteral("No hay productos archivados."), content);
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    }
    // Read again on each rebuild, so a changed role takes effect with the next list. Users with
    // another role get the rows without the delete button.
    const bool owner = _services.currentUser().currentUserRole() == QStringLiteral("owner");
    for (const Product& product : products) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(product.name, content);
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* code = new QLabel(product.internalCode, content);
        code->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(name);
        texts->addWidget(code);
        row->addLayout(texts, 1);
        if (owner) {
            auto* remove = new QToolButton(content);
            remove->setObjectName(QStringLiteral("deleteArchivedButton"));
            remove->setText(QStringLiteral("✕"));
            remove->setStyleSheet(QStringLiteral("color: #C62828;"));
            remove->setToolTip(QStringLiteral("Borrar definitivamente"));
            remove->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(remove);
            // The product is captured by value, because the click comes after this call has ended
            // and the list passed by reference may be gone by then.
            connect(remove, &QToolButton::clicked, this,
                    [this, product] { ProductRemoval::deleteArchived(this, _services, product); });
        }
        auto* restore = new QPushButton(QStringLiteral("Restaurar"), content);
        restore->setObjectName(QStringLiteral("restoreButton"));
        // Push buttons in a QDialog are auto-default, so without this an Enter could restore a
        // product unintentionally.
        restore->setAutoDefault(false);
        row->addWidget(restore);
        connect(restore, &QPushButton::clicked, this,
                [this, product] { ProductRemoval::restore(this, _services, product); });
        layout->addLayout(row);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
    }
    layout->addStretch();
    _view->setContent(scrollingPage(content));
    _view->showContent();
}

} // namespace korvel
