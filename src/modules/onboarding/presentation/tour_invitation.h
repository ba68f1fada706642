#pragma once

#include "core/onboarding/interactive_tour_steps.h"

#include <QFrame>

namespace korvel {

class ShortcutRegistry;

/**
 * The offer of the interactive tour, "Recorrido virtual de Korvel POS": a card at the bottom right of
 * @p host that waits for the user without taking the keyboard. Its buttons never take the focus, so a
 * scan typed while it shows reaches the till as always; Escape answers "Ahora no" while it is on screen.
 * It emits answered() once and deletes itself.
 */
class TourInvitation : public QFrame
{
    Q_OBJECT

public:
    TourInvitation(QWidget* host, ShortcutRegistry& keys);

    /** The room between the card and the edges of its host. */
    static constexpr int Margin = 16;
    static constexpr int Width = 470;

Q_SIGNALS:
    /** TourAnswer::Start or, for "Ahora no" and Escape, TourAnswer::Declined. */
    void answered(korvel::TourAnswer answer);

private:
    void answer(TourAnswer answer);
    void place();

    bool _answered = false;
};

} // namespace korvel
