/*
 * Builds the modal questions of the selling screen from a few private helpers: one makes the
 * frame, one the button row, and the others add a body and connect the answer. The public
 * functions mostly supply texts and object names, and the two that offer a list also translate the
 * chosen row into their own answer. Nothing here blocks: a function returns as soon as its dialog
 * is open, and the callback runs later from the dialog's finished signal. Buttons, Escape and the
 * window's close button all end in that signal, so it is the one place where an answer is given.
 */
#include "modules/sales/presentation/ticket_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace korvel::TicketDialogs {

namespace {

/** A modal dialog with a title line, deleted when closed. */
QDialog* newDialog(QWidget* parent, const QString& title, const QString& objectName)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // The dialog deletes itself after closing, so nobody keeps its pointer. The connections that
    // use it as context go with it, and so do the callbacks stored in them.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setMinimumWidth(380);
    // Passing the dialog to the constructor installs this as its layout, the one layoutOf returns;
    // later additions therefore land below the heading.
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(heading);
    return dialog;
}

QVBoxLayout* layoutOf(QDialog* dialog)
{
    // The cast is unchecked and holds only for dialogs made by newDialog, which installs a
    // QVBoxLayout.
    return static_cast<QVBoxLayout*>(dialog->layout());
}

/** Adds the buttons in a row at the right; the first listed button with @p reject closes as rejected. */
QList<QPushButton*> addButtons(QDialog* dialog, const QStringList& texts)
{
    // No button is connected here. The returned list follows the order of the texts, and the
    // caller connects each button by its index.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QList<QPushButton*> buttons;
    for (const QString& text : texts) {
        auto* button = new QPushButton(text);
        // Push buttons in a QDialog are auto-default unless told otherwise. Enter in a line edit
        // also travels on to the dialog, which would then click the first such button, here the
        // cancelling one.
        button->setAutoDefault(false);
        row->addWidget(button);
        buttons << button;
    }
    layoutOf(dialog)->addLayout(row);
    return buttons;
}

/** A dialog with one text field; the field's text on accept. */
void askText(QWidget* parent, const QString& title, const QString& objectName, const QString& label,
             const QString& hint, const QString& start, const QString& cancelText, const QString& okText,
             std::function<void(std::optional<QString>)> done)
{
    QDialog* dialog = newDialog(parent, title, objectName);
    layoutOf(dialog)->addWidget(new QLabel(label));
    auto* field = new QLineEdit(start);
    field->setObjectName(QStringLiteral("dialogTextField"));
    field->setPlaceholderText(hint);
    layoutOf(dialog)->addWidget(field);
    // Index 0 is the cancelling button and index 1 the accepting one; the connections below rely
    // on that order.
    const QList<QPushButton*> buttons = addButtons(dialog, {cancelText, okText});
    QObject::connect(buttons[0], &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(buttons[1], &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // The field is read when the dialog finishes, while it still exists. Accepting a blank field
    // gives an optional holding an empty string, so the caller can tell "left blank" from
    // "cancelled", which gives nullopt.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
    });
    // open() shows the dialog and returns at once, so the caller goes on before there is an
    // answer.
    dialog->open();
    field->setFocus();
}

// Accepting gives true and any other way of closing gives false, so Escape counts as the "no"
// button.
void askYesNo(QWidget* parent, const QString& title, const QString& objectName, const QString& text,
              const QString& noText, const QString& yesText, std::function<void(bool)> done)
{
    QDialog* dialog = newDialog(parent, title, objectName);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    layoutOf(dialog)->addWidget(body);
    const QList<QPushButton*> buttons = addButtons(dialog, {noText, yesText});
    QObject::connect(buttons[0], &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(buttons[1], &QPushButton::clicked, dialog, &QDialog::accept);
    // Undoes for this button what addButtons switched off: a focused push button reacts to Enter
    // only when it is auto-default or default.
    buttons[1]->setAutoDefault(true);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    dialog->open();
    // With the focus here from the start, a single Enter confirms, also for removing an article or
    // deleting a ticket.
    buttons[1]->setFocus();
}

// There is no answer to carry, so the result code is ignored and the callback runs however the
// message is closed.
void tell(QWidget* parent, const QString& title, const QString& objectName, const QString& text,
          std::function<void()> done)
{
    QDialog* dialog = newDialog(parent, title, objectName);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    layoutOf(dialog)->addWidget(body);
    const QList<QPushButton*> buttons = addButtons(dialog, {QStringLiteral("Entendido")});
    QObject::connect(buttons[0], &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) { done(); });
    dialog->open();
    buttons[0]->setFocus();
}

/** A list of choices; the chosen row on Enter or a click. */
void chooseFromList(QWidget* parent, const QString& title, const QString& objectName, const QStringList& rows,
                    const QString& emptyText, std::function<void(std::optional<int>)> done)
{
    QDialog* dialog = newDialog(parent, title, objectName);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("dialogChoiceList"));
    list->addItems(rows);
    // Shared by the two handlers below, which both run after this function has returned. It stays
    // empty until a row is picked, so cancelling reports nothing without looking at the result
    // code.
    auto chosen = std::make_shared<std::optional<int>>();
    // Without rows only the sentence and "Cancelar" are shown, so the answer can only be nothing.
    if (rows.isEmpty())
        layoutOf(dialog)->addWidget(new QLabel(emptyText));
    else
        layoutOf(dialog)->addWidget(list);
    const QList<QPushButton*> buttons = addButtons(dialog, {QStringLiteral("Cancelar")});
    QObject::connect(buttons[0], &QPushButton::clicked, dialog, &QDialog::reject);
    // The row must be stored before accept(), because accept() emits finished and that handler
    // reads it.
    auto choose = [dialog, list, chosen](QListWidgetItem* item) {
        *chosen = list->row(item);
        dialog->accept();
    };
    // Enter arrives as itemActivated and a single mouse click as itemClicked; both take the same
    // path.
    QObject::connect(list, &QListWidget::itemActivated, dialog, choose);
    QObject::connect(list, &QListWidget::itemClicked, dialog, choose);
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, done = std::move(done)](int) { done(*chosen); });
    dialog->open();
    if (!rows.isEmpty()) {
        // Making the first row current lets Enter choose it without an arrow key first.
        list->setCurrentRow(0);
        list->setFocus();
    }
}

} // namespace

void askNameBeforeNew(QWidget* parent, std::function<void(std::optional<QString>)> done)
{
    askText(parent, QStringLiteral("Nombre del ticket actual"), QStringLiteral("ticketNameBeforeNewDialog"),
            QStringLiteral("Cliente o referencia (opcional)"), QStringLiteral("Ej. Don Luis, Mesa 3"), QString(),
            QStringLiteral("Cancelar"), QStringLiteral("Crear nuevo ticket"), std::move(done));
}

// The field opens with the current name, so saving untouched returns that name. The hint appears
// only once the field is emptied, and saving then passes an empty string, not nullopt.
void askRename(QWidget* parent, const QString& currentName, std::function<void(std::optional<QString>)> done)
{
    askText(parent, QStringLiteral("Nombre del ticket"), QStringLiteral("renameTicketDialog"), QStringLiteral("Nombre"),
            QStringLiteral("Ej. Sra. López, Pedido refrescos (vacío = número)"), currentName,
            QStringLiteral("Cancelar"), QStringLiteral("Guardar"), std::move(done));
}

void askArchiveReason(QWidget* parent, std::function<void(std::optional<QString>)> done)
{
    askText(parent, QStringLiteral("Archivar ticket"), QStringLiteral("archiveTicketDialog"),
            QStringLiteral("Motivo (opcional)"), QString(), QString(), QStringLiteral("Cancelar"),
            QStringLiteral("Archivar"), std::move(done));
}

// Only asks; the deletion itself is left to the callback.
void confirmDeleteEmpty(QWidget* parent, std::function<void(bool)> done)
{
    askYesNo(parent, QStringLiteral("Borrar ticket"), QStringLiteral("deleteEmptyTicketDialog"),
             QStringLiteral("¿Borrar este ticket vacío?"), QStringLiteral("No"), QStringLiteral("Sí"), std::move(done));
}

void confirmRemoveItem(QWidget* parent, const QString& productName, std::function<void(bool)> done)
{
    askYesNo(parent, QStringLiteral("Quitar artículo"), QStringLiteral("removeItemDialog"),
             QStringLiteral("¿Quieres quitar \"%1\" del ticket?").arg(productName), QStringLiteral("Cancelar"),
             QStringLiteral("Quitar"), std::move(done));
}

void explainTicketWithProducts(QWidget* parent, std::function<void()> done)
{
    tell(parent, QStringLiteral("Ticket con productos"), QStringLiteral("ticketWithProductsDialog"),
         QStringLiteral("No se puede borrar este ticket porque tiene productos."), std::move(done));
}

// Follows the same steps as tell but is built by hand, because tell has the fixed button text
// "Entendido" and this one shows "Aceptar".
void explainReprintFailure(QWidget* parent, const QString& error, std::function<void()> done)
{
    QDialog* dialog = newDialog(parent, QStringLiteral("No se pudo reimprimir"), QStringLiteral("reprintFailedDialog"));
    auto* body = new QLabel(error);
    body->setWordWrap(true);
    layoutOf(dialog)->addWidget(body);
    const QList<QPushButton*> buttons = addButtons(dialog, {QStringLiteral("Aceptar")});
    QObject::connect(buttons[0], &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) { done(); });
    dialog->open();
    buttons[0]->setFocus();
}

void chooseTicketAction(QWidget* parent, bool hasLines, std::function<void(std::optional<TicketAction>)> done)
{
    // The order of these rows is what the callback below decodes: row 0 renames, and row 1 depends
    // on hasLines.
    const QStringList rows {QStringLiteral("Renombrar"),
                            hasLines ? QStringLiteral("Archivar ticket\nSe guarda con sus productos; no se pierde.")
                                     : QStringLiteral("Borrar ticket vacío")};
    // hasLines is captured so that row 1 is decoded as it was labelled: with lines it means
    // Archive, without them DeleteEmpty. The empty text is never shown, since there are two rows
    // in either case.
    chooseFromList(parent, QStringLiteral("Acciones del ticket"), QStringLiteral("ticketActionsDialog"), rows,
                   QString(), [hasLines, done = std::move(done)](std::optional<int> row) {
                       if (!row)
                           return done(std::nullopt);
                       if (*row == 0)
                           return done(TicketAction::Rename);
                       done(hasLines ? TicketAction::Archive : TicketAction::DeleteEmpty);
                   });
}

void pickClient(QWidget* parent, const QStringList& clientNames, bool hasClient,
                std::function<void(std::optional<int>)> done)
{
    QStringList rows;
    // This extra row also keeps the list from being empty, so the sentence about having no clients
    // appears only when the ticket has no client either.
    if (hasClient)
        rows << QStringLiteral("Quitar cliente (vender al público)");
    rows << clientNames;
    const QString empty = QStringLiteral("No hay clientes registrados todavía.");
    chooseFromList(parent, QStringLiteral("Cliente de esta venta"), QStringLiteral("clientPickerDialog"), rows, empty,
                   [hasClient, done = std::move(done)](std::optional<int> row) {
                       // Takes the extra first row out of the count, so that the result indexes
                       // clientNames. With a client set, row 0 becomes -1 (remove the client) and
                       // row 2 becomes 1, the second name; without one, row 1 is already the
                       // second name.
                       if (row && hasClient)
                           *row -= 1;
                       done(row);
                   });
}

} // namespace korvel::TicketDialogs
