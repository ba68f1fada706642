/*
 * Edits one optional decimal and reports how the user left. The three buttons end in finish(),
 * which records the outcome and value and then accepts; "Guardar" passes through save() first,
 * which can keep the dialog open with a message. Esc or closing the window reaches done() with
 * nothing recorded and becomes a cancel. done() alone emits decided(), after the outcome is set,
 * so a listener reads outcome() and value() in that slot, before the dialog deletes itself.
 */
#include "modules/pricing/presentation/decimal_value_dialog.h"

#include "modules/pricing/application/margin_rule.h"
#include "shared/widgets/field_error_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

QPushButton* dialogButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // With autoDefault on, a focused button would take Enter for itself; with it off, Enter stays
    // with the one default button, "Guardar".
    button->setAutoDefault(false);
    return button;
}

QLabel* affix(const QString& text)
{
    auto* label = new QLabel(text);
    label->setVisible(!text.isEmpty());
    return label;
}

} // namespace

DecimalValueDialog::DecimalValueDialog(const Texts& texts, const QString& initialText, QWidget* parent)
    : QDialog(parent)
    , _field(new QLineEdit(initialText))
    , _error(new FieldErrorLabel(QStringLiteral("decimalValueError")))
    , _marginMethod(texts.marginMethod)
    , _refusal(texts.refusal)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts.title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(texts.title);
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    auto* label = new QLabel(texts.fieldLabel);
    label->setBuddy(_field);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(affix(texts.prefix));
    _field->setObjectName(QStringLiteral("decimalValueLineEdit"));
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->setMinimumWidth(220);
    row->addWidget(_field, 1);
    row->addWidget(affix(texts.suffix));
    layout->addLayout(row);
    layout->addWidget(_error);
    if (!texts.note.isEmpty()) {
        auto* note = new QLabel(texts.note);
        note->setProperty("role", QStringLiteral("muted"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("font-size: 11px;"));
        layout->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* remove = dialogButton(texts.removeButton, QStringLiteral("removeValueButton"));
    QPushButton* cancel = dialogButton(QStringLiteral("Cancelar"), QStringLiteral("cancelValueButton"));
    QPushButton* save = dialogButton(QStringLiteral("Guardar"), QStringLiteral("saveValueButton"));
    save->setDefault(true);
    for (QPushButton* button : {remove, cancel, save})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(remove, &QPushButton::clicked, this, [this] { finish(Outcome::Removed, std::nullopt); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Outcome::Cancelled, std::nullopt); });
    connect(save, &QPushButton::clicked, this, &DecimalValueDialog::save);
    // textEdited fires for the user's typing only; the first change after a refusal takes the old
    // message away.
    connect(_field, &QLineEdit::textEdited, _error, [this] { _error->setMessage({}); });
    _field->selectAll();
    setFocusProxy(_field);
}

void DecimalValueDialog::save()
{
    // Blank text is an answer and not a typo, so it is handled before the number check: two spaces
    // give Saved with no value.
    if (_field->text().trimmed().isEmpty()) {
        finish(Outcome::Saved, std::nullopt);
        return;
    }
    const std::optional<double> value = readMarginField(_field->text(), _marginMethod);
    if (!value) {
        // A text with an explanation of its own, such as "1,500" under markup, shows that one;
        // other unreadable text gets the general message.
        const QString refusal = marginFieldError(_field->text(), _marginMethod);
        _error->setMessage(refusal.isEmpty() ? QStringLiteral("Captura un número válido.") : refusal);
        return;
    }
    // The callback is optional, and calling an empty std::function throws, so it is tested first.
    if (const QString refusal = _refusal ? _refusal(*value) : QString(); !refusal.isEmpty()) {
        _error->setMessage(refusal);
        return;
    }
    finish(Outcome::Saved, value);
}

// The first decision wins. _decided has to be set before accept(), because accept() runs done(),
// which turns an undecided dialog into a cancel. The dialog's result code is Accepted for all
// three buttons, so only outcome() tells them apart.
void DecimalValueDialog::finish(Outcome outcome, std::optional<double> value)
{
    if (_decided)
        return;
    _outcome = outcome;
    _value = value;
    _decided = true;
    accept();
}

void DecimalValueDialog::done(int result)
{
    if (!_decided) {
        _decided = true;
        _outcome = Outcome::Cancelled;
    }
    // Noted before QDialog::done, so that decided() goes out once even if done() is entered again.
    const bool first = !_announced;
    _announced = true;
    QDialog::done(result);
    if (first)
        Q_EMIT decided();
}

} // namespace korvel
