/*
 * Asks for a client, a concept and an amount, and turns them into a debt on request. "Crear"
 * accepts the dialog only if the amount's error label lets it through; the caller then reads the
 * result from debt(), which checks the fields again by itself. Nothing is stored here.
 */
#include "modules/receivables/presentation/manual_debt_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "shared/widgets/field_error_label.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

ManualDebtDialog::ManualDebtDialog(const std::vector<Client>& clients, QWidget* parent)
    : QDialog(parent)
    , _clients(clients)
    , _client(new QComboBox)
    , _concept(new QLineEdit)
    , _amount(new QLineEdit)
{
    setObjectName(QStringLiteral("manualDebtDialog"));
    setWindowTitle(QStringLiteral("Nuevo adeudo"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Nuevo adeudo"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);

    _client->setObjectName(QStringLiteral("debtClientCombo"));
    // Entries go in with the order of _clients, and debt() relies on it to get from the combo's
    // index to the client. Sorting or filtering the combo alone would charge the wrong client.
    for (const Client& client : _clients)
        _client->addItem(client.name);
    _concept->setObjectName(QStringLiteral("debtConceptField"));
    _amount->setObjectName(QStringLiteral("debtAmountField"));
    _amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Cliente"), _client);
    form->addRow(QStringLiteral("Concepto"), _concept);
    form->addRow(QStringLiteral("Monto"), _amount);
    auto* amountError = FieldErrorLabel::forAmount(_amount);
    form->addRow(QString(), amountError);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelDebtButton"));
    cancel->setProperty("flat", true);
    cancel->setAutoDefault(false);
    auto* create = new QPushButton(QStringLiteral("Crear"));
    create->setObjectName(QStringLiteral("createDebtButton"));
    create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // When the label refuses the amount, the dialog stays open with what was typed.
    connect(create, &QPushButton::clicked, this, [this, amountError] {
        if (!amountError->focusIfRefused())
            accept();
    });
    setFocusProxy(_client);
}

std::optional<ManualReceivable> ManualDebtDialog::debt() const
{
    const int index = _client->currentIndex();
    const std::optional<qint64> cents = EntryBounds::readAmount(_amount->text(), AmountSign::NotNegative);
    // The index is -1 when there are no clients to choose from. An amount read as 0 is a valid
    // reading, so it is turned down here by the <= 0 test.
    if (index < 0 || size_t(index) >= _clients.size() || !cents || *cents <= 0)
        return std::nullopt;
    // The concept is passed on as typed, neither trimmed nor required.
    return ManualReceivable {
        .amountCents = *cents, .clientId = _clients[size_t(index)].id, .description = _concept->text()};
}

} // namespace korvel
