#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace korvel {

/**
 * The small questions of the selling screen and its ticket actions. Each opens a modal dialog without
 * blocking and calls its callback once when the dialog closes (leaving it counts as the negative answer).
 */
namespace TicketDialogs {

/** "Nombre del ticket actual" before F6: the text (possibly blank), or nothing when cancelled. */
void askNameBeforeNew(QWidget* parent, std::function<void(std::optional<QString>)> done);
/** "Nombre del ticket": the field's text on "Guardar", or nothing on "Cancelar". */
void askRename(QWidget* parent, const QString& currentName, std::function<void(std::optional<QString>)> done);
/** "Archivar ticket": the reason (possibly blank) on "Archivar", or nothing. */
void askArchiveReason(QWidget* parent, std::function<void(std::optional<QString>)> done);
/** "¿Borrar este ticket vacío?" with "No" and "Sí". */
void confirmDeleteEmpty(QWidget* parent, std::function<void(bool)> done);
/** "Quitar artículo": true on "Quitar" (focused at once). */
void confirmRemoveItem(QWidget* parent, const QString& productName, std::function<void(bool)> done);
/** "Ticket con productos": a ticket with lines cannot be deleted. */
void explainTicketWithProducts(QWidget* parent, std::function<void()> done);
/** A reprint failure: "No se pudo reimprimir" with the error's text. */
void explainReprintFailure(QWidget* parent, const QString& error, std::function<void()> done);

/** The actions of one ticket: "Renombrar", then "Borrar ticket vacío" or "Archivar ticket". */
enum class TicketAction
{
    Rename,
    DeleteEmpty,
    Archive,
};
void chooseTicketAction(QWidget* parent, bool hasLines, std::function<void(std::optional<TicketAction>)> done);

/**
 * "Cliente de esta venta": index -1 for "Quitar cliente (vender al público)" (offered only when the
 * ticket has a client), else the index of the chosen client name; nothing when closed.
 */
void pickClient(QWidget* parent, const QStringList& clientNames, bool hasClient,
                std::function<void(std::optional<int>)> done);

} // namespace TicketDialogs

} // namespace korvel
