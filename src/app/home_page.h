#pragma once

class QWidget;

namespace korvel {

class AppServices;

/** Builds the page of "/home", everything behind onboarding: the login gate. */
QWidget* buildHomePage(AppServices& services);

} // namespace korvel
