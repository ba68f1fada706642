/*
 * Drives dialogs by key presses and checks which widget has the keyboard while a dialog is open
 * and after it closes. The fixture shows a window with a focused button; Space clicks it, the
 * click builds and opens a dialog, and the tests then type text and read it back from the fields.
 * A DialogFocus object lives in the fixture from before the window is shown until after it is
 * destroyed. The last test needs no fixture: it calls firstDialogField on a dialog of its own.
 */
#include "shared/widgets/dialog_focus.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/**
 * A window whose focused button opens a dialog: a help button before the name field (so the first
 * widget in tab order is not the field) and "Cancelar" / "Crear", the box built before it joins the
 * dialog with "Crear" marked default, as several dialogs of the application build theirs.
 */
class DialogFocusTest : public ::testing::Test
{
protected:
    DialogFocusTest()
        : opener(new QPushButton(QStringLiteral("Abrir"), &window))
        , other(new QLineEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(opener);
        QObject::connect(opener, &QPushButton::clicked, &window, [this] { open(&window); });
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // A fatal ASSERT cannot be used in a constructor, so a window that does not become active
        // is recorded as a failure and the test still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        opener->setFocus();
    }

    // Runs before the members are destroyed, so the dialog goes while its parent window still
    // exists and leaves the window's child list. Null, when nothing was opened, is harmless, and a
    // dialog opened over this one goes with it as its child.
    ~DialogFocusTest() override { delete dialog; }

    QDialog* open(QWidget* parent)
    {
        auto* opened = new QDialog(parent);
        opened->setObjectName(QStringLiteral("nameDialog"));
        auto* layout = new QVBoxLayout(opened);
        layout->addWidget(new QPushButton(QStringLiteral("Ayuda")));
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("nameLineEdit"));
        layout->addWidget(field);
        auto* buttons = new QDialogButtonBox;
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
        buttons->addButton(QStringLiteral("Crear"), QDialogButtonBox::AcceptRole)->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, opened, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, opened, &QDialog::reject);
        layout->addWidget(buttons);
        // A dialog opened over another dialog is not recorded: the member keeps pointing at the
        // outer one, and the inner one is reached through the return value.
        if (parent == &window)
            dialog = opened;
        // The hook sees a complete but still hidden dialog, so it can add widgets and choose the
        // focus before anything is shown.
        if (beforeOpen)
            beforeOpen(opened);
        // open() returns at once, unlike exec(), so the click handler ends and the key press that
        // caused it returns to the test with the dialog still visible.
        opened->open();
        return opened;
    }

    // The layout makes the field a direct child of its dialog, and findChild prefers the closest
    // match, so an outer dialog yields its own field even when an inner dialog below it has one of
    // the same name.
    static QLineEdit* nameField(QDialog* shown) { return shown->findChild<QLineEdit*>(QStringLiteral("nameLineEdit")); }

    /** Opens the dialog with the keyboard (Space on the focused button) and types a name at once. */
    void openAndType(const QString& name)
    {
        // ASSERT macros need a function returning void, so the opened dialog is read from the
        // member instead of being returned.
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Space));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        ASSERT_TRUE(typeOnKeyboard(name));
    }

    // Members are built in this order and destroyed in reverse: the window must come before the
    // two widgets that take it as parent, and this object before the window.
    DialogFocus dialogFocus;
    QWidget window;
    QPushButton* opener;
    QLineEdit* other;
    // Null until the window's button opens a dialog. A test that deletes the dialog must reset
    // this, or the destructor would delete it twice.
    QDialog* dialog = nullptr;
    std::function<void(QDialog*)> beforeOpen;
};

// One key that closes the dialog and the result code it must leave behind.
struct CloseCase
{
    const char* name;
    Qt::Key key;
    QDialog::DialogCode result;
};

// The parameter comes through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class DialogCloseTest : public DialogFocusTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(DialogCloseTest, TypingGoesIntoTheFirstFieldAndTheKeyboardComesBackAfter)
{
    // No field is clicked or tabbed to first. "Ayuda" precedes the field in tab order, so the text
    // arrives only if the focus was moved past that button.
    openAndType(QStringLiteral("Ana"));
    EXPECT_EQ(nameField(dialog)->text(), QStringLiteral("Ana"));

    ASSERT_TRUE(pressOnKeyboard(GetParam().key));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), GetParam().result);
    // The focus is passed as a function so that it can be read again while waiting: activation may
    // return to the window after the key press has been handled. The cast gives both sides the
    // same type.
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(opener)));
    EXPECT_EQ(QApplication::activeWindow(), &window);

    // The keyboard really is back: the same key opens the dialog again.
    delete dialog;
    // With the old pointer cleared, the null check in openAndType proves that a second dialog was
    // opened.
    dialog = nullptr;
    openAndType(QStringLiteral("Luis"));
    EXPECT_EQ(nameField(dialog)->text(), QStringLiteral("Luis"));
}

INSTANTIATE_TEST_SUITE_P(Closes, DialogCloseTest,
                         ::testing::Values(CloseCase {"Escape", Qt::Key_Escape, QDialog::Rejected},
                                           CloseCase {"EnterOnTheDefaultButton", Qt::Key_Return, QDialog::Accepted}),
                         CaseName());

TEST_F(DialogFocusTest, EnterInAnEmptyFieldPressesTheMarkedDefaultNotCancelar)
{
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Space));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    // A dialog nobody accepted has the result Rejected, so this value shows that Return reached
    // "Crear", not "Cancelar" or the "Ayuda" button, which is connected to nothing.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DialogFocusTest, AFieldTheDialogFocusedItselfKeepsTheKeyboard)
{
    beforeOpen = [](QDialog* opening) {
        auto* second = new QLineEdit;
        second->setObjectName(QStringLiteral("secondLineEdit"));
        opening->layout()->addWidget(second);
        // The dialog is still hidden here; Qt remembers the widget and gives it the focus when the
        // dialog is shown. The "7" must then land here although nameLineEdit comes first.
        second->setFocus();
    };
    openAndType(QStringLiteral("7"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("secondLineEdit"))->text(), QStringLiteral("7"));
    EXPECT_TRUE(nameField(dialog)->text().isEmpty());
}

TEST_F(DialogFocusTest, ADialogOverADialogHandsTheKeyboardBackInTurn)
{
    openAndType(QStringLiteral("A"));
    QDialog* inner = open(dialog);
    ASSERT_TRUE(typeOnKeyboard(QStringLiteral("B")));
    EXPECT_EQ(nameField(inner)->text(), QStringLiteral("B"));

    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Escape));
    EXPECT_FALSE(inner->isVisible());
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(nameField(dialog))));
    ASSERT_TRUE(typeOnKeyboard(QStringLiteral("C")));
    // "A" was typed before the inner dialog opened and "C" after it closed. "AC" shows that the
    // text was kept and was not left selected, since typing would then have replaced it.
    EXPECT_EQ(nameField(dialog)->text(), QStringLiteral("AC"));

    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Escape));
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(opener)));
}

TEST_F(DialogFocusTest, AMessageBoxWithoutFieldsTakesEnterAndGivesTheKeyboardBack)
{
    // Moves the focus off the button that the fixture focused, so the check at the end tells a
    // return to the previous widget from a return to a fixed one.
    other->setFocus();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Borrar"), QStringLiteral("¿Borrar?"),
                                QMessageBox::Yes | QMessageBox::No, &window);
    // The box deletes itself once closed, so the answer is taken from its finished signal and the
    // pointer is not used after Return. The initial -1 matches neither button.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::No);
    int answer = -1;
    QObject::connect(box, &QMessageBox::finished, &window, [&answer](int result) { answer = result; });
    box->open();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(other)));
    ASSERT_TRUE(typeOnKeyboard(QStringLiteral("x")));
    EXPECT_EQ(other->text(), QStringLiteral("x"));
}

TEST(FirstDialogFieldTest, SkipsButtonsHiddenAndDisabledFieldsAndReadOnlyText)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QPushButton(QStringLiteral("Ayuda")));
    auto* readOnly = new QLineEdit(QStringLiteral("Folio V000001"));
    readOnly->setReadOnly(true);
    layout->addWidget(readOnly);
    auto* disabled = new QLineEdit;
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    auto* hidden = new QLineEdit;
    layout->addWidget(hidden);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    // An explicit hide() makes the later show() of the dialog leave this field hidden.
    hidden->hide();
    dialog.show();
    EXPECT_EQ(firstDialogField(&dialog), field);
    field->hide();
    // The read-only, disabled and hidden fields are still there, yet none of them may be returned
    // as a fallback.
    EXPECT_EQ(firstDialogField(&dialog), nullptr) << "a dialog of buttons keeps its default button";
}

} // namespace
