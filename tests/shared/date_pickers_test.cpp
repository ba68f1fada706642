#include "shared/widgets/date_range_dialog.h"
#include "shared/widgets/picker_calendar.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

/** Paints one day cell as the calendar's view does, to see how the day reads. */
class PaintedCalendar : public PickerCalendar
{
public:
    using PickerCalendar::PickerCalendar;

    /** The darkest text pixel of the cell of @p day, painted on white: lower reads stronger. */
    int strongestInk(QDate day) const
    {
        QImage image(48, 32, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintCell(&painter, image.rect(), day);
        painter.end();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    }
};

// The history pickers end today; the days after it once looked exactly like the days that can be picked.
TEST(DatePickersTest, DaysAfterTheLastAreDrawnFaintAndPickNothing)
{
    const QDate today(2026, 3, 10);
    PaintedCalendar calendar(QDate(2026, 1, 1), today);
    QPalette palette = calendar.palette();
    palette.setColor(QPalette::Text, Qt::black);
    calendar.setPalette(palette);
    calendar.setSelectedDate(today);
    calendar.resize(400, 300);
    EXPECT_TRUE(calendar.isPickable(today));
    EXPECT_FALSE(calendar.isPickable(today.addDays(1)));
    EXPECT_FALSE(calendar.isPickable(QDate(2025, 12, 31)));
    EXPECT_GT(calendar.strongestInk(today.addDays(3)), calendar.strongestInk(today.addDays(-3)) + 80)
        << "a day after today reads much fainter than one before it";

    DateRangeDialog dialog(QDate(2026, 1, 1), today, std::nullopt);
    auto* summary = dialog.findChild<QLabel*>(QStringLiteral("rangeSummaryLabel"));
    auto* accept = dialog.findChild<QPushButton*>(QStringLiteral("acceptRangeButton"));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(accept, nullptr);
    dialog.pick(today.addDays(-2));
    const QString waiting = summary->text();
    dialog.pick(today.addDays(2));
    EXPECT_EQ(summary->text(), waiting) << "a future day ends no range";
    EXPECT_FALSE(accept->isEnabled());
    dialog.pick(today);
    EXPECT_EQ(summary->text(), QStringLiteral("08/03/2026 – 10/03/2026"));
    EXPECT_TRUE(accept->isEnabled());
}

} // namespace
