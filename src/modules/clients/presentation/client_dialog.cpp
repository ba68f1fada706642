/*
 * Builds the form for adding or editing a client and turns what was typed into values to store.
 * The constructor lays out and prefills the fields, save() decides whether the dialog may close as
 * accepted, and fields() reads the inputs afterwards. Nothing is written to the database here;
 * whoever opened the dialog does that once it is accepted.
 */
#include "modules/clients/presentation/client_dialog.h"

#include "modules/clients/application/membership_discount.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The widgets are created without a parent; the layout hands them to the dialog, which then owns
// them. The buddy link ties the caption to its field for assistive tools.
QLineEdit* addField(QVBoxLayout* layout, const QString& objectName, const QString& caption, const QString& text)
{
    auto* label = new QLabel(caption);
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return field;
}

// Text of spaces alone counts as absent, so an optional field is stored as missing instead of as
// an empty string.
std::optional<QString> trimmedOrNothing(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

ClientDialog::ClientDialog(const std::optional<Client>& existing, QWidget* parent)
    : QDialog(parent)
    , _discountError(new QLabel)
{
    const QString title = existing ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente");
    setObjectName(QStringLiteral("clientDialog"));
    setWindowTitle(title);
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);

    _name = addField(layout, QStringLiteral("clientNameField"), QStringLiteral("Nombre"),
                     existing ? existing->name : QString());
    _phone = addField(layout, QStringLiteral("clientPhoneField"), QStringLiteral("Teléfono (opcional)"),
                      existing ? existing->phone.value_or(QString()) : QString());
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _notes = addField(layout, QStringLiteral("clientNotesField"), QStringLiteral("Notas (opcional)"),
                      existing ? existing->notes.value_or(QString()) : QString());
    // A new client and an existing one without a discount both end up with an empty field. A
    // stored 750 is prefilled as "7.50", which reads back as 750, so saving it untouched keeps the
    // value.
    const std::optional<qint64> discount = existing ? existing->discountBps : std::nullopt;
    _discount = addField(layout, QStringLiteral("clientDiscountField"),
                         QStringLiteral("Descuento por membresía % (opcional)"),
                         discount ? MembershipDiscount::percentText(*discount) : QString());
    // The hint only guides input methods; the text itself is still checked in save().
    _discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _discountError->setObjectName(QStringLiteral("clientDiscountErrorLabel"));
    _discountError->setStyleSheet(QStringLiteral("color: #C62828;"));
    _discountError->hide();
    layout->addWidget(_discountError);
    auto* help = new QLabel(QStringLiteral("Solo aplica mientras el cliente tenga una membresía VIGENTE. "
                                           "Aparte de precios exclusivos por producto."));
    help->setProperty("role", QStringLiteral("muted"));
    help->setWordWrap(true);
    layout->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelClientButton"));
    cancel->setProperty("flat", true);
    // Otherwise Cancelar would become the default button on taking focus, and Enter would discard
    // the form instead of saving it.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Guardar"));
    save->setObjectName(QStringLiteral("saveClientButton"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &ClientDialog::save);
    // The message goes at the first edit by the user and returns only if the next save() refuses
    // the value again.
    connect(_discount, &QLineEdit::textEdited, _discountError, &QWidget::hide);
    setFocusProxy(_name);
}

// The range is not checked again here, so call this after save() has accepted.
std::optional<ClientFields> ClientDialog::fields() const
{
    const QString name = _name->text().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return ClientFields {.name = name,
                         .phone = trimmedOrNothing(_phone->text()),
                         .notes = trimmedOrNothing(_notes->text()),
                         .discountBps = MembershipDiscount::bpsFromText(_discount->text())};
}

void ClientDialog::save()
{
    const std::optional<qint64> discount = MembershipDiscount::bpsFromText(_discount->text());
    // 100 reads as 10000 and passes, 100.5 reads as 10050 and is refused. A blank field gives no
    // value and passes, since the discount is optional.
    if (discount && !MembershipDiscount::isInRange(*discount)) {
        _discountError->setText(QStringLiteral("El descuento debe estar entre 0 y 100 %."));
        _discountError->show();
        _discount->setFocus();
        _discount->selectAll();
        return;
    }
    accept();
}

} // namespace korvel
