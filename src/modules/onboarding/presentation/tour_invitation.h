#pragma once

#include "core/onboarding/interactive_tour_steps.h"

#include <QFrame>

namespace korvel {

class ShortcutRegistry;

/**
 * The offer of the interactive tour, "Recorrido virtual de Korvel POS": a bar along the bottom of @p host
 * that waits for the user without taking the keyboard. Since the user may leave it unanswered for long,
 * it covers nothing: it takes the last row of the host's box layout, and the pages above it shrink to
 * make room, their buttons with them. Its buttons never take the focus, so a scan typed while it shows
 * reaches the till as always; Escape answers "Ahora no" while it is on screen. It emits answered() once
 * and deletes itself, and the pages take their room back.
 */
class TourInvitation : public QFrame
{
    Q_OBJECT

public:
    /** @p host lays out its content with a QBoxLayout. */
    TourInvitation(QWidget* host, ShortcutRegistry& keys);

Q_SIGNALS:
    /** TourAnswer::Start or, for "Ahora no" and Escape, TourAnswer::Declined. */
    void answered(korvel::TourAnswer answer);

private:
    void answer(TourAnswer answer);

    bool _answered = false;
};

} // namespace korvel
