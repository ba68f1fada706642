#pragma once

#include "modules/cash_register/application/register_report.h"

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace korvel {

/** The colour of a tone (green, red/pink, blue); invalid for the plain tone. */
QColor toneColour(ReportTone tone);
/** The colour of a section title. */
QColor accentColour(ReportAccent accent);

/** One row of a report: label left (muted), value right (heavy when emphasised), optional second line. */
QWidget* reportLineWidget(const ReportLine& line);
/** A card with the section's coloured title over its rows. */
QFrame* reportSectionCard(const ReportSection& section);

/**
 * Makes @p page a full page of the root navigator with the title bar @p title, and answers the layout
 * of its body.
 */
QVBoxLayout* setUpPage(QWidget* page, const QString& objectName, const QString& title);

/** A label with a colour of its own (in its style sheet), word-wrapped. */
QLabel* colouredNote(const QString& text, const QColor& colour, const QString& objectName);

} // namespace korvel
