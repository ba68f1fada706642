/*
 * Shows one sale in a page and keeps it current by watching the sales tables. The constructor
 * starts the watch, its answers go to show, and show switches between a not-found label and the
 * receipt preview. The first answer that holds a sale also queues logReprint, which records the
 * reprint through the database service.
 */
#include "modules/sales_history/presentation/ticket_screen.h"

#include "modules/sales_history/presentation/sale_ticket_preview.h"
#include "repositories/audit_log_repository.h"
#include "repositories/sales_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

TicketScreen::TicketScreen(AppServices& services, QString saleId, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _saleId(std::move(saleId))
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("ticketScreen"));
    setProperty("korvelPage", true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Ticket"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(_view, 1);
    // The query lambda carries its own copy of the id, so it reads nothing from the widget when it
    // runs.
    const QString id = _saleId;
    services.db().watch<std::optional<Sale>>(
        SalesRepository::watchedTables(), this, [id](Repositories& r) { return r.sales().watchOne(id); },
        [this](const std::optional<Sale>& sale) { show(sale); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

TicketScreen::~TicketScreen() = default;

void TicketScreen::show(const std::optional<Sale>& sale)
{
    if (!sale) {
        auto* missing = new QLabel(QStringLiteral("Venta no encontrada"));
        missing->setObjectName(QStringLiteral("saleNotFoundLabel"));
        missing->setAlignment(Qt::AlignCenter);
        // The old content is released with deleteLater, so events still pending for it are handled
        // before it goes.
        if (QWidget* old = _view->content())
            old->deleteLater();
        _view->setContent(missing);
        _view->showContent();
        return;
    }
    // The preview follows the sale by itself; it is built once.
    if (!qobject_cast<SaleTicketPreview*>(_view->content())) {
        if (QWidget* old = _view->content())
            old->deleteLater();
        _view->setContent(new SaleTicketPreview(_services, *sale, true));
    }
    _view->showContent();
    if (_reprintLogged)
        return;
    // Set before the write is queued, so a second answer from the watch cannot queue another
    // record.
    _reprintLogged = true;
    // The timer fires after this call has returned, when the sale reference may be gone, so the
    // lambda takes a copy. With this as context, the call is dropped if the page is destroyed
    // first.
    const Sale shown = *sale;
    QTimer::singleShot(0, this, [this, shown] { logReprint(shown); });
}

void TicketScreen::logReprint(const Sale& sale)
{
    // A failure goes to the application's failure sink: the page itself stays usable.
    _services.db()
        .run([sale](Repositories& r) {
            r.sales().recordReprint(sale);
            return true;
        })
        .then(this, [](bool) {});
}

} // namespace korvel
