#include "app/home_page.h"

#include "modules/login/presentation/login_gate_screen.h"

namespace korvel {

QWidget* buildHomePage(AppServices& services)
{
    return new LoginGateScreen(services);
}

} // namespace korvel
