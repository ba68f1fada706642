/*
 * Runs the tour in two stages: an invitation, then a chain of coach marks over the window.
 * maybeShowInteractiveTour() decides whether an offer is due and reacts to the answer;
 * showCoachMarks() filters the steps and hands them to a CoachMarkTour, which opens each overlay
 * from the finished signal of the one before. Nothing here blocks, so the services, captured by
 * reference, must outlive the invitation and the tour.
 */
#include "modules/onboarding/presentation/interactive_tour.h"

#include "core/onboarding/guided_tour_repository.h"
#include "modules/onboarding/presentation/coach_mark_overlay.h"
#include "modules/onboarding/presentation/tour_invitation.h"
#include "services/app_services.h"
#include "services/current_user_state.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <memory>

namespace korvel {

namespace {

bool isShown(const QPointer<QWidget>& screen)
{
    // The QPointer turns null when the screen is destroyed, so this can be asked long after the
    // screen was stored.
    return screen && screen->isVisible();
}

void markSeen(AppServices& services, const QString& userId)
{
    try {
        GuidedTourRepository(services.preferences()).markTourSeen(userId);
    } catch (const KorvelError& error) {
        qDebug().noquote() << "No se pudo guardar el recorrido de bienvenida:" << error.message();
    }
}

/** Walks the kept steps one overlay at a time; deletes itself when the tour ends. */
class CoachMarkTour
{
public:
    CoachMarkTour(QWidget* screen, std::vector<CoachStep> steps, std::function<void()> done)
        : _screen(screen)
        , _steps(std::move(steps))
        , _done(std::move(done))
    {
    }

    static void start(std::unique_ptr<CoachMarkTour> tour)
    {
        // From here the tour owns itself and finish() deletes it. With no step to show that
        // happens inside showStep(0), so the pointer must not be used afterwards.
        CoachMarkTour* raw = tour.release();
        raw->showStep(0);
    }

private:
    void showStep(std::size_t index)
    {
        // Checked before each step, because the screen may have been hidden or destroyed while the
        // last overlay was open.
        if (!isShown(_screen))
            return finish();
        QWidget* window = _screen->window();
        for (; index < _steps.size(); ++index) {
            QWidget* control = findTourTarget(window, _steps[index].target);
            // A control may have vanished or shrunk to nothing since the steps were filtered; its
            // step is passed over.
            if (control == nullptr || control->size().isEmpty())
                continue;
            const QRect target(control->mapTo(window, QPoint(0, 0)), control->size());
            // Counted within the kept steps: with three kept, index 1 reads as 2 of 3, and index 2
            // is the last since 2 + 1 == 3.
            const auto position = static_cast<int>(index) + 1;
            auto* overlay = new CoachMarkOverlay(window, target, _steps[index].title, _steps[index].body,
                                                 tourProgressText(position, static_cast<int>(_steps.size())),
                                                 index + 1 == _steps.size());
            overlay->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(overlay, &QDialog::finished, overlay, [this, index](int result) {
                if (result == QDialog::Accepted)
                    showStep(index + 1);
                else
                    finish();
            });
            overlay->open();
            return;
        }
        finish();
    }

    void finish()
    {
        // The callback is moved out first, as the member dies with the object; no member may be
        // touched after the delete.
        auto done = std::move(_done);
        delete this;
        if (done)
            done();
    }

    QPointer<QWidget> _screen;
    std::vector<CoachStep> _steps;
    std::function<void()> _done;
};

} // namespace

QWidget* findTourTarget(QWidget* window, TourTarget target)
{
    const QString name = TourTargets::objectName(target);
    // Several widgets may share an object name, so the first visible one is taken.
    for (QWidget* candidate : window->findChildren<QWidget*>(name)) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void showCoachMarks(QWidget* screen, std::vector<CoachStep> steps, std::function<void()> done)
{
    // Filtering comes before the tour starts so that the total and the last step match what can be
    // shown. If none is kept, done is called right away.
    std::vector<CoachStep> kept;
    for (CoachStep& step : steps) {
        if (findTourTarget(screen->window(), step.target) != nullptr)
            kept.push_back(std::move(step));
    }
    CoachMarkTour::start(std::make_unique<CoachMarkTour>(screen, std::move(kept), std::move(done)));
}

void maybeShowInteractiveTour(QWidget* screen, AppServices& services, std::function<void()> done)
{
    const QString userId = services.currentUser().currentUserId();
    QPointer<QWidget> shown(screen);
    // The repository is asked only when there is a user id. Here done must hold a function: it is
    // called unchecked, unlike in CoachMarkTour::finish().
    if (userId.isEmpty() || GuidedTourRepository(services.preferences()).tourSeen(userId) || !isShown(shown))
        return done();
    auto* invitation = new TourInvitation(screen, services.shortcuts());
    QObject::connect(invitation, &TourInvitation::answered, screen, [&services, shown, userId](TourAnswer answer) {
        if (answer != TourAnswer::Start) {
            markSeen(services, userId);
            return;
        }
        // A start that finds the screen gone is not marked as seen.
        if (!isShown(shown))
            return;
        const bool canOpenSettings = services.currentUser().currentUserCan(QStringLiteral("settings"));
        // Skipping a step marks the tour as seen just as finishing it does.
        showCoachMarks(shown, interactiveTourSteps(canOpenSettings),
                       [&services, userId] { markSeen(services, userId); });
    });
    // The invitation waits for the user without holding back what the window shows next.
    done();
}

} // namespace korvel
