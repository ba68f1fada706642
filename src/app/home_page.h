#pragma once

class QWidget;

namespace korvel {

class AppServices;

/**
 * Builds the page of "/home", everything behind onboarding. For now a placeholder that says the
 * installation is ready; the login gate takes its place.
 */
QWidget* buildHomePage(AppServices& services);

} // namespace korvel
