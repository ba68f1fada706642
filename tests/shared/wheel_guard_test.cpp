/*
 * Checks that a drop-down inside a scrolling form ignores the mouse wheel until it has the focus.
 * The same wheel turn is sent twice, first with the focus elsewhere and then on the drop-down, and
 * the scroll bar and the current index show who used it.
 */
#include "shared/widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvel {
namespace {

// Sends one notch downwards, which Qt counts as -120. A wheel event that the widget ignores is
// passed on to its parents, which is how the page gets to scroll.
void turnWheel(QWidget* widget)
{
    const QPointF at = QPointF(widget->rect().center());
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

TEST(WheelGuardTest, TheWheelScrollsTheFormUntilTheDropDownHasTheFocus)
{
    QScrollArea page;
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* other = new QLineEdit;
    auto* combo = new QComboBox;
    combo->addItems({u"Por pieza / unidad"_s, u"Granel / kilogramo"_s, u"Por litro"_s});
    ignoreWheelUnlessFocused(combo);
    layout->addWidget(other);
    layout->addWidget(combo);
    // Makes the form far taller than the page's 300, so that there is something to scroll.
    layout->addSpacing(2000);
    page.setWidget(form);
    page.resize(400, 300);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    other->setFocus();

    turnWheel(combo);
    EXPECT_EQ(combo->currentIndex(), 0) << "passing over it changes nothing";
    EXPECT_GT(page.verticalScrollBar()->value(), 0) << "the page scrolls instead";
    EXPECT_FALSE(combo->hasFocus());

    combo->setFocus();
    turnWheel(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
}

} // namespace
} // namespace korvel
