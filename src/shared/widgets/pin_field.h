#pragma once

#include <QString>

class QLineEdit;

namespace korvel {

/** A PIN input: digits only, shown as "•", named @p objectName so tests find it. */
QLineEdit* createPinField(const QString& objectName);

} // namespace korvel
