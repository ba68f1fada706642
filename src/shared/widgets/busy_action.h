#pragma once

#include "korvel_core_sql/async_result.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"

#include <QFuture>
#include <utility>

namespace korvel {

/** As runBusy() below, but a failure goes to @p onError (once the button is ready again) instead. */
template <typename Task, typename OnValue, typename OnError>
void runBusy(BusyButton* button, const QString& progressLabel, Task task, OnValue onValue, OnError onError)
{
    button->setBusy(true, progressLabel);
    deliver(
        std::move(task), button,
        [button, onValue = std::move(onValue)](auto&&... value) mutable {
            // Ready first: onValue may close the screen that holds the button.
            button->setBusy(false);
            onValue(std::forward<decltype(value)>(value)...);
        },
        [button, onError = std::move(onError)](const KorvelError& error) {
            button->setBusy(false);
            onError(error);
        });
}

/**
 * Ties a busy button to one piece of database work (an AsyncTask from RepositoryRunner::run, or a
 * QFuture): the button turns busy with @p progressLabel,
 * and when the work ends it is ready again; then a result goes to @p onValue (called without an
 * argument for work without a result) and a failure is shown, its message unchanged, in the snack bar
 * of the button's window. Nothing is delivered once the button is gone.
 *
 *     runBusy(saveButton, QStringLiteral("Guardando..."), services.db().run(...), [this] { close(); });
 */
template <typename Task, typename OnValue>
void runBusy(BusyButton* button, const QString& progressLabel, Task task, OnValue onValue)
{
    runBusy(button, progressLabel, std::move(task), std::move(onValue),
            [button](const KorvelError& error) { SnackBar::showError(button, error.message()); });
}

} // namespace korvel
