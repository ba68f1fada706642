/*
 * Builds the form for a new plan and turns its text into a NewPlan. "Crear" first asks the price's
 * error label whether the amount is refused, and only then accepts. plan() parses the fields as
 * they stand at the call, so the caller must use it while the dialog still exists, as the plans
 * screen does on acceptance.
 */
#include "modules/clients/presentation/new_plan_dialog.h"

#include "korvel_register_shared/count_text.h"
#include "korvel_register_shared/entry_bounds.h"
#include "shared/widgets/field_error_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace korvel {

namespace {

constexpr int defaultDays = 30;

QLineEdit* addField(QVBoxLayout* layout, const QString& objectName, const QString& caption, const QString& text = {})
{
    auto* label = new QLabel(caption);
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    // Ties the caption to its field, so that assistive tools can announce it as the field's name.
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return field;
}

} // namespace

NewPlanDialog::NewPlanDialog(QWidget* parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Nuevo plan de membresía");
    setObjectName(QStringLiteral("newPlanDialog"));
    setWindowTitle(title);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    _name = addField(layout, QStringLiteral("planNameField"), QStringLiteral("Nombre (ej. Mensualidad, Visita)"));
    _price = addField(layout, QStringLiteral("planPriceField"), QStringLiteral("Precio ($)"));
    _price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* priceError = FieldErrorLabel::forAmount(_price);
    // Places the message right under the price. The heading, the name pair and the price pair fill
    // positions 0 to 4, so it lands at 5 and the days follow at 6 and 7.
    layout->insertWidget(layout->indexOf(_price) + 1, priceError);
    _days = addField(layout, QStringLiteral("planDaysField"), QStringLiteral("Días de vigencia"),
                     QString::number(defaultDays));
    _days->setInputMethodHints(Qt::ImhDigitsOnly);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelPlanButton"));
    cancel->setProperty("flat", true);
    // Without this, Cancelar would become the default button while it has the focus, and Enter
    // would press it.
    cancel->setAutoDefault(false);
    auto* create = new QPushButton(QStringLiteral("Crear"));
    create->setObjectName(QStringLiteral("createPlanButton"));
    create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, [this, priceError] {
        // A refused price keeps the dialog open with the focus on the field to correct.
        if (!priceError->focusIfRefused())
            accept();
    });
    setFocusProxy(_name);
}

std::optional<NewPlan> NewPlanDialog::plan() const
{
    const QString name = _name->text().trimmed();
    const std::optional<qint64> price = EntryBounds::readAmount(_price->text(), AmountSign::NotNegative);
    // Days that are no whole number an int holds leave the default.
    const std::optional<qint64> typedDays = CountText::read(_days->text());
    // The range is checked in 64 bits before the cast: 4294967297 would otherwise wrap to 1 day on
    // the usual 32-bit int. The first test also guards the dereferences after it.
    const bool fits = typedDays && *typedDays >= std::numeric_limits<int>::min()
        && *typedDays <= std::numeric_limits<int>::max();
    const int days = fits ? int(*typedDays) : defaultDays;
    // A typed 0 or negative number fits an int, so it does not turn into 30; it is turned down
    // here.
    if (name.isEmpty() || !price || *price <= 0 || days <= 0)
        return std::nullopt;
    return NewPlan {.name = name, .priceCents = *price, .days = days};
}

} // namespace korvel
