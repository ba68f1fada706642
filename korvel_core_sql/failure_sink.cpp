/*
 * Shapes the text of a failure for the debug output, then emits the unchanged message as a signal
 * for whoever listens.
 */
#include "korvel_core_sql/failure_sink.h"

#include <QDebug>

namespace korvel {

QString FailureSink::debugLine(const QString& message)
{
    if (message.startsWith(QLatin1StringView("No se pudo")))
        return message;
    return QStringLiteral("No se pudo completar la operación: ") + message;
}

void FailureSink::report(const KorvelError& error)
{
    qDebug().noquote() << debugLine(error.message());
    Q_EMIT failed(error.message());
}

} // namespace korvel
