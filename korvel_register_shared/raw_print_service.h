#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

/** Sends bytes unchanged to a printer queue. */
class RawPrintService
{
public:
    /** The answer that means the printer took the whole job. */
    static QString ok() { return QStringLiteral("OK"); }

    virtual ~RawPrintService() = default;
    /**
     * Prints @p bytes as one raw job named @p jobName on the queue @p printerName. Gives ok() when the
     * job was accepted, else the system's error text. May block: never call it on the UI thread.
     */
    virtual QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes) = 0;
};

} // namespace korvel
