/*
 * Sets the process-wide default locale to Mexican Spanish and installs Qt's own translation; if
 * that cannot be loaded, it logs a line and carries on.
 */
#include "app/application_locale.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace korvel {

void useMexicanSpanish(QCoreApplication& application)
{
    const QLocale spanish(QLocale::Spanish, QLocale::Mexico);
    QLocale::setDefault(spanish);
    // Parented to the application because installTranslator does not take ownership.
    auto* translator = new QTranslator(&application);
    if (translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        qDebug().noquote() << QStringLiteral("No se pudo cargar la traducción de Qt al español.");
}

} // namespace korvel
