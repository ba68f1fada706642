/*
 * Asks for the name of this register in a small dialog. The field starts with the current name,
 * both Enter and the save button end in accept(), and the caller then reads name().
 */
#include "modules/settings/presentation/register_name_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

RegisterNameDialog::RegisterNameDialog(const QString& currentName, QWidget* parent)
    : QDialog(parent)
    , _field(new QLineEdit(currentName))
{
    setObjectName(QStringLiteral("registerNameDialog"));
    setWindowTitle(QStringLiteral("Nombre de esta caja"));
    // Closing deletes the dialog, so it must be created with new, and name() has to be read while
    // its result is being handled, not later.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(QStringLiteral("Nombre de esta caja"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(heading);

    _field->setObjectName(QStringLiteral("registerNameField"));
    _field->setPlaceholderText(QStringLiteral("Ej. Caja mostrador"));
    // The limit also applies to the name already in the field: a current name of 45 characters is
    // cut to its first 40.
    _field->setMaxLength(MaxLength);
    _field->setMinimumWidth(320);
    layout->addWidget(_field);

    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("registerNameCancel"));
    save->setObjectName(QStringLiteral("registerNameSave"));
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString RegisterNameDialog::name() const
{
    return _field->text();
}

void RegisterNameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _field->setFocus();
    // With the old name selected, the first key typed replaces it.
    _field->selectAll();
}

} // namespace korvel
