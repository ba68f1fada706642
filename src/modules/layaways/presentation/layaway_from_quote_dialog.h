#pragma once

#include "database/tables/layaways_table.h"
#include "database/tables/quotes_table.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace korvel {

class AppServices;
class BusyButton;
class FieldErrorLabel;
class PaymentTypeChoice;

/**
 * "Apartar " + folio: the deposit ("Anticipo", "0.00" at first, with the quote total under it), how it
 * is paid, an optional due date, "Cancelar" and "Crear apartado". "Crear apartado" turns the quote into
 * a layaway whose deposit goes into the open shift @p registerId, as the signed-in user on this device:
 * a deposit past the largest amount is refused under the field, one that does not read, is negative or
 * is above the quote total with "El anticipo no es válido."; a refusal of the repository shows its message. Either way
 * the dialog stays open and nothing is written. On success the dialog is accepted and emits created().
 */
class LayawayFromQuoteDialog : public QDialog
{
    Q_OBJECT

public:
    LayawayFromQuoteDialog(AppServices& services, const Quote& quote, const QString& registerId,
                           QWidget* parent = nullptr);

    /** The due date chosen, at the start of that day; nothing while none is chosen. */
    std::optional<QDateTime> dueAt() const { return _dueAt; }
    /** Takes @p day as the due date, as the date picker does. */
    void chooseDueDate(QDate day);

Q_SIGNALS:
    void created(const Layaway& layaway);

private:
    void pickDueDate();
    void createLayaway();

    AppServices& _services;
    Quote _quote;
    QString _registerId;
    std::optional<QDateTime> _dueAt;
    QLineEdit* _deposit;
    FieldErrorLabel* _depositError;
    PaymentTypeChoice* _paymentType;
    QPushButton* _dueDateButton;
    BusyButton* _createButton;
};

/**
 * "Convertir en apartado" of a quote, from the quotes screen @p context (where messages show):
 * without a client on @p quote it shows "Asigna un cliente antes de crear el apartado."; without an open
 * shift on this device "Abre una caja antes de recibir el anticipo."; otherwise it opens
 * LayawayFromQuoteDialog (object name "layawayFromQuoteDialog", a child of @p context that deletes
 * itself). A created layaway shows "Apartado " + folio + " creado." and is handed to @p onCreated.
 * Returns at once.
 */
void showLayawayFromQuoteDialog(QWidget* context, AppServices& services, const Quote& quote,
                                std::function<void(const Layaway&)> onCreated = {});

} // namespace korvel
