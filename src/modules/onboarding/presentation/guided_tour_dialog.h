#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace korvel {

class Preferences;

/**
 * Opens "Bienvenido a Korvel POS", the welcome dialog listing eight strengths of the system, over
 * @p parent (not blocking). "Omitir" and "Entendido" close it; "No volver a mostrar" remembers the
 * dismissal in @p preferences first. Returns the open dialog.
 */
QDialog* showGuidedTourDialog(QWidget* parent, Preferences& preferences);

} // namespace korvel
