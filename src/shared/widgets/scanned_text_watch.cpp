#include "shared/widgets/scanned_text_watch.h"

#include "shared/widgets/key_run_event.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace korvel {

ScannedTextWatch::ScannedTextWatch(QLineEdit* field)
    : QObject(field)
    , _field(field)
{
    field->installEventFilter(this);
}

bool ScannedTextWatch::holdsScan() const
{
    return _field != nullptr && _scanned && _field->text() == *_scanned;
}

bool ScannedTextWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (const std::optional<KeyRun::Kind> kind = keyRunKindOf(*key)) {
            _run.press(keyPressedAt(*key), *kind);
            // Seen before the field and its dialog take the Enter: whoever acts on it asks holdsScan().
            if (_run.enterEndedScan())
                _scanned = _field->text();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
