#include "modules/receivables/presentation/receivables_screen.h"

#include "services/app_services.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/receivables/presentation/manual_debt_dialog.h"
#include "modules/receivables/presentation/receivable_payment_dialog.h"
#include "repositories/client_repository.h"
#include "repositories/customer_watches.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

const QColor owedColour(0xEF6C00);

QString subtitleOf(const Receivable& receivable)
{
    QString text = receivable.description;
    if (receivable.dueAt)
        text += QStringLiteral(" · vence ") + receivable.dueAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    return text;
}

QLabel* owedAmountLabel(qint64 cents, int pixelSize, const QString& objectName)
{
    auto* label = new QLabel(Money::format(cents));
    label->setObjectName(objectName);
    label->setStyleSheet(
        QStringLiteral("font-weight: 800; font-size: %1px; color: %2;").arg(pixelSize).arg(owedColour.name()));
    return label;
}

} // namespace

ReceivablesScreen::ReceivablesScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
{
    QVBoxLayout* body = setUpPage(this, QStringLiteral("receivablesScreen"), QStringLiteral("Cuentas por cobrar"));
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_view, 1);
    _newDebtButton = new FloatingActionButton(QStringLiteral("+  Nuevo adeudo"), this);
    _newDebtButton->setObjectName(QStringLiteral("newDebtButton"));
    connect(_newDebtButton, &QPushButton::clicked, this, &ReceivablesScreen::_createDebt);
    setFocusProxy(_newDebtButton);

    openReceivablesProvider(
        services.db(), this, [this](const std::vector<ClientReceivable>& rows) { showReceivables(rows); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void ReceivablesScreen::showReceivables(const std::vector<ClientReceivable>& receivables)
{
    // A row that had the focus hands it to the row now at its place, so the keyboard stays in the list.
    int focusedRow = -1;
    if (QWidget* old = _view->content(); old && old->isAncestorOf(QApplication::focusWidget())) {
        const QList<QPushButton*> rows = old->findChildren<QPushButton*>(QStringLiteral("receivableRow"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i]->hasFocus())
                focusedRow = int(i);
        }
    }

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, FloatingActionButton::ClearanceHeight);
    layout->setSpacing(0);
    if (receivables.empty()) {
        auto* empty = new QLabel(QStringLiteral("No hay cuentas pendientes."));
        empty->setObjectName(QStringLiteral("emptyReceivablesLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    }
    std::vector<QWidget*> rows;
    for (const ClientReceivable& entry : receivables) {
        if (!rows.empty()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setProperty("role", QStringLiteral("divider"));
            layout->addWidget(divider);
        }
        rows.push_back(row(entry));
        layout->addWidget(rows.back());
    }
    layout->addStretch();
    _view->setContent(scrollingPage(content));
    _view->showContent();
    if (focusedRow >= 0)
        (rows.empty() ? static_cast<QWidget*>(_newDebtButton) : rows[std::min(size_t(focusedRow), rows.size() - 1)])
            ->setFocus(Qt::OtherFocusReason);
}

QWidget* ReceivablesScreen::row(const ClientReceivable& entry)
{
    auto* tile = new QPushButton;
    tile->setObjectName(QStringLiteral("receivableRow"));
    tile->setProperty("card", true);
    tile->setStyleSheet(QStringLiteral("QPushButton { min-height: 64px; }"));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(monogramTile(QStringLiteral("$"), owedColour, 36));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(entry.client.name);
    name->setObjectName(QStringLiteral("receivableClientLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* subtitle = new QLabel(subtitleOf(entry.receivable));
    subtitle->setObjectName(QStringLiteral("receivableDescriptionLabel"));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(owedAmountLabel(entry.receivable.balanceCents, 16, QStringLiteral("receivableBalanceLabel")));
    connect(tile, &QPushButton::clicked, this, [this, entry] { _showAccount(entry); });
    return tile;
}

void ReceivablesScreen::_showAccount(const ClientReceivable& entry)
{
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("accountSheet"));
    sheet->setWindowTitle(entry.client.name);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    auto* name = new QLabel(entry.client.name);
    name->setObjectName(QStringLiteral("accountClientLabel"));
    name->setProperty("role", QStringLiteral("heading"));
    auto* description = new QLabel(entry.receivable.description);
    description->setObjectName(QStringLiteral("accountDescriptionLabel"));
    description->setWordWrap(true);
    auto* balanceRow = new QHBoxLayout;
    auto* balanceCaption = new QLabel(QStringLiteral("Saldo "));
    balanceCaption->setStyleSheet(QStringLiteral("font-size: 20px;"));
    balanceRow->addWidget(balanceCaption);
    balanceRow->addWidget(owedAmountLabel(entry.receivable.balanceCents, 26, QStringLiteral("accountBalanceLabel")));
    balanceRow->addStretch();
    auto* pay = new QPushButton(QStringLiteral("Registrar abono"));
    pay->setObjectName(QStringLiteral("registerPaymentButton"));
    pay->setDefault(true);
    layout->addWidget(name);
    layout->addWidget(description);
    layout->addLayout(balanceRow);
    layout->addSpacing(8);
    layout->addWidget(pay);
    const Receivable receivable = entry.receivable;
    connect(pay, &QPushButton::clicked, this, [this, sheet, receivable] {
        sheet->accept();
        showReceivablePaymentDialog(this, _services, receivable);
    });
    sheet->open();
    pay->setFocus();
}

void ReceivablesScreen::_createDebt()
{
    _services.db()
        .run([](Repositories& r) { return r.clients().activeClients(); })
        .then(this,
              [this](const std::vector<Client>& clients) {
                  if (clients.empty()) {
                      SnackBar::showError(this, QStringLiteral("Primero registra un cliente."));
                      return;
                  }
                  auto* dialog = new ManualDebtDialog(clients, this);
                  dialog->setAttribute(Qt::WA_DeleteOnClose);
                  connect(dialog, &QDialog::accepted, this, [this, dialog] {
                      if (const std::optional<ManualReceivable> debt = dialog->debt())
                          createDebt(*debt);
                  });
                  dialog->open();
                  dialog->setFocus();
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void ReceivablesScreen::createDebt(const ManualReceivable& debt)
{
    _services.db()
        .run([debt](Repositories& r) {
            ManualReceivable stamped = debt;
            stamped.deviceId = r.acting().deviceId;
            stamped.userId = r.acting().userId;
            return r.receivables().createManual(stamped);
        })
        .then(this, [](const Receivable&) {})
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
