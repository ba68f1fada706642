#pragma once

class QCoreApplication;

namespace korvel {

/**
 * Spanish (Mexico) for the toolkit too: its own texts (file dialogs, context menus, date pickers) come
 * from Qt's Spanish translation when it is installed, and numbers and dates follow the locale.
 */
void useMexicanSpanish(QCoreApplication& application);

} // namespace korvel
