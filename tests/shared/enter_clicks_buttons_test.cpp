/*
 * Checks which button answers Return, depending on the focused widget and on whether the window is
 * a dialog. Each case puts one field and three buttons in the chosen window, presses Return once
 * and compares the list of recorded clicks with the expected one. The fixture holds one
 * EnterClicksButtons object for the length of a case.
 */
#include "shared/widgets/enter_clicks_buttons.h"
#include "support/case_name.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** Where the keyboard is when Enter is pressed, and which button must answer. */
struct EnterCase
{
    const char* name;
    // A QDialog presses its default button when Return comes from a field; a plain QWidget does
    // not. The same focus therefore has a different answer: "default" in the dialog, none in the
    // window.
    bool inDialog;
    /** The focused widget: "field", "plain" (auto default off, as most of our buttons), "autoDefault". */
    const char* focused;
    /** "plain", "autoDefault", "default" or "" for none. */
    const char* pressed;
};

class EnterClicksButtonsTest : public ::testing::TestWithParam<EnterCase>
{
protected:
    EnterClicksButtonsTest()
        : filter(new EnterClicksButtons(qApp))
    { }

    // The application outlives every case, so the filter is deleted here and does not remain
    // during the next one.
    ~EnterClicksButtonsTest() override { delete filter; }

    EnterClicksButtons* filter;
};

TEST_P(EnterClicksButtonsTest, EnterPressesTheFocusedButtonAndNoOther)
{
    const EnterCase& c = GetParam();
    QDialog dialog;
    QWidget plainWindow;
    // Both windows exist in each case, but only the chosen one gets the widgets and is shown.
    QWidget* window = c.inDialog ? static_cast<QWidget*>(&dialog) : &plainWindow;
    auto* layout = new QVBoxLayout(window);
    auto* field = new QLineEdit;
    auto* plain = new QPushButton(QStringLiteral("Usar este"));
    plain->setAutoDefault(false);
    auto* autoDefault = new QPushButton(QStringLiteral("Cancelar"));
    autoDefault->setAutoDefault(true);
    auto* byDefault = new QPushButton(QStringLiteral("Guardar"));
    layout->addWidget(field);
    layout->addWidget(plain);
    layout->addWidget(autoDefault);
    layout->addWidget(byDefault);
    // Set after the button has joined the window, so that a dialog can take it as its default
    // button.
    byDefault->setDefault(true);
    // A list, not a flag, so that a button clicked twice fails too: two entries of "autoDefault"
    // differ from the single one expected.
    QStringList pressed;
    QObject::connect(plain, &QPushButton::clicked, window, [&] { pressed << QStringLiteral("plain"); });
    QObject::connect(autoDefault, &QPushButton::clicked, window, [&] { pressed << QStringLiteral("autoDefault"); });
    QObject::connect(byDefault, &QPushButton::clicked, window, [&] { pressed << QStringLiteral("default"); });
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const QString focused = QString::fromLatin1(c.focused);
    // A name other than "field" or "plain" falls through to the autoDefault button.
    QWidget* target = focused == u"field" ? static_cast<QWidget*>(field)
        : focused == u"plain"             ? static_cast<QWidget*>(plain)
                                          : static_cast<QWidget*>(autoDefault);
    target->setFocus();
    // The key goes to the widget that really has the focus, not to the intended target, so a focus
    // change that failed would show in the result.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    const QString expected = QString::fromLatin1(c.pressed);
    // An empty name stands for an empty list: no button at all may have been clicked.
    EXPECT_EQ(pressed, expected.isEmpty() ? QStringList() : QStringList {expected});
}

INSTANTIATE_TEST_SUITE_P(Buttons, EnterClicksButtonsTest,
                         ::testing::Values(EnterCase {"DialogPlainButtonFocused", true, "plain", "plain"},
                                           EnterCase {"DialogAutoDefaultButtonPressedOnce", true, "autoDefault",
                                                      "autoDefault"},
                                           EnterCase {"DialogFieldKeepsTheDefaultButton", true, "field", "default"},
                                           EnterCase {"WindowPlainButtonFocused", false, "plain", "plain"},
                                           EnterCase {"WindowFieldPressesNothing", false, "field", ""}),
                         CaseName());

} // namespace
