#include "modules/cash_register/application/report_pdf_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace korvel {

namespace {

/** Space kept clear between the label's column and the value's. */
constexpr double ColumnGap = 12;

/** @p text broken into lines no wider than @p width: between words where it can, inside a word where not. */
std::unique_ptr<QTextLayout> wrapped(const QString& text, const QFont& font, const QPaintDevice* device, double width,
                                     Qt::Alignment alignment)
{
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

double heightOf(const QTextLayout* layout)
{
    return layout ? layout->boundingRect().height() : 0;
}

} // namespace

ReportPdfRow::ReportPdfRow(const QString& label, const QString& value, const QFont& font, const QPaintDevice* device,
                           double width)
{
    double labelWidth = width;
    if (!value.isEmpty()) {
        // The value keeps its natural width as long as the label keeps its own or at least half the
        // line; two long texts share the line, each wrapping in its half.
        const QFontMetricsF metrics(font, device);
        const double room = std::max(width - ColumnGap, 0.0);
        const double labelWants = std::min(metrics.horizontalAdvance(label) + 1, room / 2);
        const double valueWidth = std::min(metrics.horizontalAdvance(value) + 1, room - labelWants);
        labelWidth = room - valueWidth;
        _valueLeft = labelWidth + ColumnGap;
        _value = wrapped(value, font, device, valueWidth, Qt::AlignRight);
    }
    _label = wrapped(label, font, device, labelWidth, Qt::AlignLeft);
    _height = std::max(heightOf(_label.get()), heightOf(_value.get()));
}

void ReportPdfRow::draw(QPainter& painter, double top) const
{
    _label->draw(&painter, QPointF(0, top));
    if (_value)
        _value->draw(&painter, QPointF(_valueLeft, top));
}

} // namespace korvel
