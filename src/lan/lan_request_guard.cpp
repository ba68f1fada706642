/*
 * Runs an action inside a chain of handlers that decides which error texts go back to the caller
 * and which are only written to the debug output. Handlers are tried from top to bottom, so the
 * specific types must stay ahead of KorvelError and std::exception.
 */
#include "lan/lan_request_guard.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"

#include <QDebug>

namespace korvel {

namespace {

KorvelLanResponse internalFailure(const QString& error)
{
    qDebug().noquote() << QStringLiteral("Error LAN interno: ") + error;
    return KorvelLanResponse::failure(QStringLiteral("No se pudo procesar la solicitud."));
}

} // namespace

KorvelLanResponse guardLanAction(const std::function<KorvelLanResponse()>& action)
{
    try {
        return action();
    } catch (const KorvelLanException& error) {
        // The reader's refusal arrives as the same type as the errors meant for the sender, so
        // only its text tells them apart.
        if (error.message() == LanPayloadReader::rejection())
            return internalFailure(error.message());
        return KorvelLanResponse::failure(error.message());
    } catch (const StateError& error) {
        return KorvelLanResponse::failure(error.message());
    } catch (const EntryBoundError& error) {
        // A value past what may be entered is the sender's to fix: it hears which bound it passed.
        return KorvelLanResponse::failure(error.message());
    } catch (const KorvelError& error) {
        return internalFailure(error.message());
    } catch (const std::exception& error) {
        return internalFailure(QString::fromUtf8(error.what()));
    }
}

} // namespace korvel
