#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QPaintDevice;

namespace korvel {

/**
 * One row of a printed report, laid out for a line of a given width: its label at the left and its value
 * at the right, each wrapped within its own column so that neither runs over the other nor past the
 * line's end. A row whose text does not fit on one line grows in height instead.
 */
class ReportPdfRow
{
public:
    /** Lays out @p label and @p value (empty for a title) in @p font as @p device measures it. */
    ReportPdfRow(const QString& label, const QString& value, const QFont& font, const QPaintDevice* device,
                 double width);

    double height() const { return _height; }

    /** Draws the row with its top at @p top and its label starting at x 0. */
    void draw(QPainter& painter, double top) const;

private:
    std::unique_ptr<QTextLayout> _label;
    std::unique_ptr<QTextLayout> _value;
    double _valueLeft = 0;
    double _height = 0;
};

} // namespace korvel
