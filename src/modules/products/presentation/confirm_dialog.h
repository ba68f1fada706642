#pragma once

#include <QString>

class QWidget;

namespace korvel {

/**
 * A yes-or-no question before a change that cannot be undone. The focus starts on @p cancelLabel, so
 * an Enter pressed by habit changes nothing; Tab reaches the confirming button. Escape or closing counts
 * as cancelling. True only when the confirming button was pressed.
 */
bool confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& cancelLabel,
                   const QString& confirmLabel);

} // namespace korvel
