#pragma once

#include "korvel_errors/korvel_error.h"

#include <QObject>
#include <QString>

namespace korvel {

/**
 * Where the failure of a submitted task goes when its caller gave no error handler: one signal for the
 * whole application (the main window shows it as a 4-second snack bar) and a debug line that starts
 * "No se pudo". No failure is dropped without a trace.
 */
class FailureSink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /** Writes the debug line and emits failed(error.message()). */
    void report(const KorvelError& error);

    /** The debug line for @p message: the message itself when it already starts "No se pudo". */
    static QString debugLine(const QString& message);

Q_SIGNALS:
    /** A task without an error handler failed; @p message is the Spanish text to show unchanged. */
    void failed(const QString& message);
};

} // namespace korvel
