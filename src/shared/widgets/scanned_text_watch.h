#pragma once

#include "korvel_register_shared/key_run.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;

namespace korvel {

/**
 * Tells a code a scanner typed into a field from what a person typed there, by the rule of a run of keys
 * (KeyRun): a field that is no search field (an amount) refuses such text instead of reading it. Watches the
 * field's own key presses for its lifetime (it is the field's child).
 */
class ScannedTextWatch : public QObject
{
    Q_OBJECT

public:
    explicit ScannedTextWatch(QLineEdit* field);

    /** The field holds the text an Enter ending a scanner's run left in it, unchanged since. */
    bool holdsScan() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> _field;
    KeyRun _run;
    std::optional<QString> _scanned;
};

} // namespace korvel
