/*
 * Turns a KorvelError from the setter into a message and false; other exception types pass through
 * to the caller.
 */
#include "modules/pricing/presentation/setting_save.h"

#include "korvel_errors/korvel_error.h"
#include "shared/widgets/snack_bar.h"

namespace korvel {

bool trySaveSetting(QWidget* context, const std::function<void()>& save)
{
    try {
        save();
        return true;
    } catch (const KorvelError& error) {
        SnackBar::showError(context, error.message());
        return false;
    }
}

} // namespace korvel
