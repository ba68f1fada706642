/*
 * Lists products without recent sales as cards and lets a permitted user archive them. A chosen
 * period goes through setDays() to load(), whose answer is kept in _shown and drawn by
 * showProducts(), with one card() per product. A change of user redraws from _shown without a new
 * read. archive() writes through the database, then drops the cached list and calls load() again.
 * _generation ties each answer to the load() that asked for it.
 */
#include "modules/reports/presentation/stale_products_tab.h"

#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "modules/reports/application/report_quantity_text.h"
#include "modules/reports/presentation/report_refresh.h"
#include "modules/reports/presentation/report_tab_parts.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/report_caches.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The order must match the labels given to _choice: index 1, selected at the start, is 30 days,
// the same as the initial _days.
const int dayChoices[] = {15, 30, 60};
const QString deleteProducts = QStringLiteral("delete_products");

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

StaleProductsTab::StaleProductsTab(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _choice(new SegmentedChoice({QStringLiteral("15 días"), QStringLiteral("30 días"), QStringLiteral("60 días")}, 1,
                                  QStringLiteral("staleDaysChoice")))
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("staleProductsTab"));
    _view->setObjectName(QStringLiteral("staleProductsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(QStringLiteral("Sin ventas en: ")));
    choiceRow->addWidget(_choice, 1);
    layout->addLayout(choiceRow);
    layout->addWidget(_view, 1);
    setFocusProxy(_choice);
    connect(_choice, &SegmentedChoice::chosen, this, [this](int index) { setDays(dayChoices[index]); });
    // The archive buttons follow the user's right to delete products.
    connect(&services.currentUser(), &CurrentUserState::changed, this, [this] {
        // While a load is running _loaded is false and nothing is redrawn; the coming answer is
        // drawn with the rights held at that moment.
        if (_loaded)
            showProducts(_shown);
    });
    // Read when first shown, and again after changes once the till is quiet (ReportRefresh).
    new ReportRefresh(this, services.reportCaches(), [this] { load(); });
}

void StaleProductsTab::setDays(int days)
{
    // A value outside dayChoices, say 45, leaves the selector as it was but is still loaded below.
    for (int i = 0; i < 3; ++i) {
        if (dayChoices[i] == days)
            _choice->choose(i);
    }
    // The same period is read again while _loaded is false, so calling this after an error retries
    // the read.
    if (_days == days && _loaded)
        return;
    _days = days;
    load();
}

void StaleProductsTab::load()
{
    // Each call takes a new number and its callbacks keep a copy. If 30 days is asked as number 1
    // and 60 days as number 2 before the first answer, answer 1 finds _generation at 2 and is
    // dropped, whichever comes last.
    const int generation = ++_generation;
    _loaded = false;
    _view->showLoading();
    whenAnswered(
        _services.reportCaches().staleProducts(_days), this,
        [this, generation](const std::vector<StaleProduct>& products) {
            if (generation != _generation)
                return;
            _shown = products;
            _loaded = true;
            showProducts(products);
        },
        [this, generation](const KorvelError& error) {
            // An error of an earlier request is dropped too, or it would cover the list of the
            // period chosen since.
            if (generation == _generation)
                _view->showError(error.message());
        });
}

void StaleProductsTab::showProducts(const std::vector<StaleProduct>& products)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 8);
    if (products.empty()) {
        layout->addWidget(emptyListLabel(QStringLiteral("Todos tus productos tuvieron al menos una venta en el periodo."
                                                        " Nada que limpiar. 👍")));
    }
    const bool canArchive = _services.currentUser().currentUserCan(deleteProducts);
    for (const StaleProduct& product : products)
        layout->addWidget(card(product, canArchive));
    layout->addStretch();
    _view->setContent(scrollingPage(content));
    _view->showContent();
}

QWidget* StaleProductsTab::card(const StaleProduct& product, bool canArchive)
{
    auto* layout = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(product.productName);
    name->setObjectName(QStringLiteral("staleNameLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    name->setWordWrap(true);
    // An empty lastSaleAt means the product never sold. The time is made local before formatting,
    // so the date shown is the calendar day at the till.
    QString detail = product.lastSaleAt
        ? QStringLiteral("Última venta: ") + product.lastSaleAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))
        : QStringLiteral("Nunca se ha vendido");
    detail += QStringLiteral(" · Existencia: ") + stockLabel(product.unit, product.stockQuantity);
    auto* detailLabel = new QLabel(detail);
    detailLabel->setObjectName(QStringLiteral("staleDetailLabel"));
    detailLabel->setWordWrap(true);
    if (product.stockQuantity <= 0)
        detailLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ReportColours::caution().name()));
    else
        detailLabel->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    if (canArchive) {
        auto* button = new QPushButton(QStringLiteral("Archivar"));
        button->setObjectName(QStringLiteral("archiveButton"));
        button->setProperty("outlined", true);
        setButtonIcon(button, style()->standardIcon(QStyle::SP_DialogSaveButton));
        // The lambda keeps its own copy of the product, because _shown may be replaced between
        // drawing the card and the click.
        connect(button, &QPushButton::clicked, this, [this, product] { archive(product); });
        layout->addWidget(button);
    }
    return reportCard(layout, QStringLiteral("staleProductCard"));
}

void StaleProductsTab::archive(const StaleProduct& product)
{
    // The right is asked again at the click, so that no dialog opens for a user who has lost it.
    if (!_services.currentUser().currentUserCan(deleteProducts))
        return;
    if (!confirmDialog(this, QStringLiteral("¿Archivar ") + quoted(product.productName) + QLatin1Char('?'),
                       QStringLiteral("El producto deja de aparecer en ventas y catálogo, pero NO se borra: su historial"
                                      " de ventas se conserva y puedes reactivarlo después desde Gestión."),
                       QStringLiteral("Cancelar"), QStringLiteral("Archivar")))
        return;
    const QString id = product.productId;
    // Taken after the confirmation, from the period selected at that moment: with _days at 60 the
    // reason reads "Sin movimiento en 60 días".
    const QString reason = QStringLiteral("Sin movimiento en %1 días").arg(_days);
    const QString name = product.productName;
    // The job works on its own copies of the id and reason and touches no member of the tab.
    _services.db()
        .run([id, reason](Repositories& r) {
            // The right is checked again against the acting user's row as it is now.
            ActingPermission::require(r, deleteProducts);
            r.products().archiveById(id, reason);
        })
        .then(this,
              [this, name] {
                  // The cached list has to go before load(), which could otherwise be given the
                  // answer that still holds the archived product.
                  _services.reportCaches().invalidateStaleProducts();
                  load();
                  SnackBar::show(this, quoted(name) + QStringLiteral(" archivado."));
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
