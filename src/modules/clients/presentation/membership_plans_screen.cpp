/*
 * Lists the membership plans and lets the user add one. A watch on the database feeds showPlans(),
 * which builds the whole list anew from planRow() for each result, while errors go to the
 * AsyncView. The floating button opens a NewPlanDialog, and its accepted entry is written by a
 * database job. That job does not touch the list: rows come only from what the watch reports.
 */
#include "modules/clients/presentation/membership_plans_screen.h"

#include "services/app_services.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/clients/presentation/new_plan_dialog.h"
#include "repositories/customer_watches.h"
#include "repositories/membership_repository.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

MembershipPlansScreen::MembershipPlansScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
{
    QVBoxLayout* body
        = setUpPage(this, QStringLiteral("membershipPlansScreen"), QStringLiteral("Planes de membresía"));
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_view, 1);
    // Parented to the screen and kept out of the layout, so it floats over the list.
    _newPlanButton = new FloatingActionButton(QStringLiteral("+  Nuevo plan"), this);
    _newPlanButton->setObjectName(QStringLiteral("newPlanButton"));
    connect(_newPlanButton, &QPushButton::clicked, this, &MembershipPlansScreen::_showAddPlanDialog);
    setFocusProxy(_newPlanButton);

    // The callbacks use _view, so it has to exist before the watch starts. The returned watch is
    // not kept, as the screen has no moment at which it stops listening.
    membershipPlansProvider(
        services.db(), this, [this](const std::vector<Product>& plans) { showPlans(plans); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void MembershipPlansScreen::showPlans(const std::vector<Product>& plans)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The bottom margin leaves room to scroll the last row clear of the floating button.
    layout->setContentsMargins(24, 16, 24, FloatingActionButton::ClearanceHeight);
    layout->setSpacing(0);
    if (plans.empty()) {
        auto* empty = new QLabel(QStringLiteral("Aún no hay planes. Crea uno (por ejemplo \"Mensualidad\", 30 días) y "
                                                "podrás venderlo desde Ventas a un cliente."));
        empty->setObjectName(QStringLiteral("emptyPlansLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        // Stretch 1 wins over the zero stretch added at the end, so the centred text gets the free
        // height of the page.
        layout->addWidget(empty, 1);
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        // Dividers go between rows only: three plans get two, a single plan none.
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            layout->addWidget(divider);
        }
        layout->addWidget(planRow(plans[i]));
    }
    layout->addStretch();
    _view->setContent(scrollingPage(content));
    // Needed on each result, since an earlier failure may have left the view showing its error.
    _view->showContent();
}

QWidget* MembershipPlansScreen::planRow(const Product& plan)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("planRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(monogramTile(plan.name, palette().color(QPalette::Highlight), 36));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(plan.name);
    name->setObjectName(QStringLiteral("planNameLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // Plans are stored as products, so the length is worked out by the repository instead of being
    // read from a field here.
    auto* length = new QLabel(QString::number(MembershipRepository::planDurationDays(plan))
                              + QStringLiteral(" días de vigencia"));
    length->setObjectName(QStringLiteral("planLengthLabel"));
    length->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(length);
    layout->addLayout(texts, 1);
    auto* price = new QLabel(Money::format(plan.salePriceCents));
    price->setObjectName(QStringLiteral("planPriceLabel"));
    price->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(price);
    return row;
}

void MembershipPlansScreen::_showAddPlanDialog()
{
    auto* dialog = new NewPlanDialog(this);
    // The deletion waits for the event loop, so the accepted handler can still read the fields
    // through plan().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::optional<NewPlan> plan = dialog->plan();
        if (!plan)
            return;
        // The job captures its own copy, because the local plan is gone once this handler returns
        // and the job may run later.
        const NewPlan values = *plan;
        _services.db()
            .run([values](Repositories& r) {
                return r.memberships().createPlan(values.name, values.priceCents, values.days);
            })
            .then(this, [](const Product&) {})
            .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
    });
    dialog->open();
    // Reaches the name field through the focus proxy that the dialog sets on itself.
    dialog->setFocus();
}

} // namespace korvel
