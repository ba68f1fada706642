#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

namespace korvel {

/**
 * The caller's side of a print under way: once withdrawn, the job must not print, whatever the print
 * system answers later. The caller that stops waiting for a print withdraws it; the print service
 * looks at it after each step that may have waited on the system. Safe from several threads.
 */
class PrintWithdrawal
{
public:
    void withdraw() { _withdrawn = true; }
    bool withdrawn() const { return _withdrawn; }

private:
    std::atomic<bool> _withdrawn {false};
};

/** Sends bytes unchanged to a printer queue. */
class RawPrintService
{
public:
    /** The answer that means the printer took the whole job. */
    static QString ok() { return QStringLiteral("OK"); }
    /** The answer of a job withdrawn before it could print: it was taken back from the system. */
    static QString withdrawnCause() { return QStringLiteral("se dejó de esperar el trabajo y se canceló"); }
    /**
     * The answer of a job that may have reached the printer though it did not end printed: the system had
     * begun it when it was taken back or failed, or whether it had could not be learnt.
     */
    static QString mayHavePrintedCause()
    {
        return QStringLiteral("la impresora pudo haber recibido el trabajo; revísala antes de imprimir otra vez");
    }

    virtual ~RawPrintService() = default;
    /**
     * Prints @p bytes as one raw job named @p jobName on the queue @p printerName. Gives ok() when the
     * job was accepted, else the system's error text. May block: never call it on the UI thread.
     */
    QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes)
    {
        const PrintWithdrawal kept;
        return printRaw(printerName, jobName, bytes, kept);
    }
    /**
     * As above; a job that @p withdrawal withdraws is cancelled. It answers withdrawnCause() only when the
     * system had not begun it; ok() when the system had printed it; mayHavePrintedCause() when the system
     * had begun it (its bytes may be in the printer) or its state could not be learnt.
     */
    virtual QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                             const PrintWithdrawal& withdrawal)
        = 0;
};

} // namespace korvel
