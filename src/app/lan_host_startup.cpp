#include "app/lan_host_startup.h"

#include <QFuture>

namespace korvel {

QFuture<void> syncLanHostAtStartup(AppServices&)
{
    // No LAN host exists in this build yet: there is nothing to start.
    return QtFuture::makeReadyFuture();
}

} // namespace korvel
