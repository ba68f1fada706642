/*
 * Opens message boxes under the application's real style sheet and measures them once visible, for
 * several titles and sets of buttons. One test checks that the buttons are wide enough for their
 * texts and lie inside the box, the other that the text below the title wraps to at most two
 * lines. Sizes depend on the style, so SetUp() must install the sheet before a box is built.
 */
#include "shared/widgets/korvel_theme.h"
#include "shared/widgets/titled_message_box.h"
#include "support/event_loop.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct ConfirmationCase
{
    const char* name;
    QString title;
    QStringList buttons;
};

/** Under the application's style sheet, whose buttons carry a minimum width of their own. */
class TitledMessageBoxTest : public ::testing::TestWithParam<ConfirmationCase>
{
protected:
    void SetUp() override
    {
        // The sheet belongs to the whole application, so it is kept and put back for the tests
        // that follow in the same process.
        _previousSheet = qApp->styleSheet();
        qApp->setStyleSheet(KorvelTheme::build(KorvelThemeAccent::classic, KorvelBrightness::dark).styleSheet);
    }
    void TearDown() override { qApp->setStyleSheet(_previousSheet); }

private:
    QString _previousSheet;
};

// Every message box of the application shows its buttons' texts whole.
TEST_P(TitledMessageBoxTest, ShowsEveryButtonTextWhole)
{
    // The pointer turns null if the box is deleted elsewhere, which makes the final delete
    // harmless.
    QPointer<QMessageBox> box = titledMessageBox(
        nullptr, u"confirmDialog"_s, GetParam().title,
        u"Una vez cerrada no se puede regresar a corregir el conteo. Revisa que todo esté bien antes de confirmar."_s);
    for (const QString& text : GetParam().buttons)
        box->addButton(text, QMessageBox::AcceptRole);
    box->open();
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    for (QAbstractButton* button : box->buttons()) {
        SCOPED_TRACE(button->text().toStdString());
        // The size hint includes the style's padding, so a narrower button would cut its text.
        EXPECT_GE(button->width(), button->sizeHint().width());
        // The position is converted to the box's coordinates first, because a button's own
        // geometry is relative to its direct parent.
        EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
    }
    delete box;
}

// A short title left the text under it a column of its longest word: two sentences took five lines.
TEST_P(TitledMessageBoxTest, GivesItsTextTheWidthOfAReadableLineWhateverTheTitle)
{
    QPointer<QMessageBox> box = titledMessageBox(
        nullptr, u"confirmDialog"_s, GetParam().title,
        u"Una vez cerrada no se puede regresar a corregir el conteo. Revisa que todo esté bien antes de confirmar."_s);
    // One button is enough here; a full row of them could widen the box and hide a text column
    // that is too narrow.
    box->addButton(GetParam().buttons.front(), QMessageBox::AcceptRole);
    box->open();
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    // The object name is the one Qt itself gives to the label of the informative text.
    const auto* text = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(test::wrappedLines(text), 2) << "the box is " << box->width() << " wide";
    delete box;
}

// The titles differ in length and the rows have one or two buttons. The lambda turns each name
// into part of the test's name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Confirmations, TitledMessageBoxTest,
    ::testing::Values(ConfirmationCase {"CloseRegister", u"¿Cerrar la caja?"_s, {u"Cancelar"_s, u"Sí, cerrar caja"_s}},
                      ConfirmationCase {
                          "BackupFailed", u"El respaldo falló"_s, {u"Quedarme"_s, u"Salir sin respaldo"_s}},
                      ConfirmationCase {"OneButton", u"Venta guardada; ticket no impreso"_s, {u"Entendido"_s}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
