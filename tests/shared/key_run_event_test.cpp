#include "shared/widgets/key_run_event.h"
#include "support/case_name.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

using Kind = KeyRun::Kind;

// Every key press a keyboard-wedge scanner sends, and the ones around it: what each is to a run of keys. A
// modifier is no key of the run; a capital comes as its letter whatever made it capital. (Key releases never reach
// the rule: only presses are counted.)
struct KeyEventCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::optional<Kind> kind;
    bool autoRepeat = false;
};

class KeyRunKindTest : public testing::TestWithParam<KeyEventCase>
{
};

TEST_P(KeyRunKindTest, EachPressIsTypingAnEnterACommandOrAModifier)
{
    const KeyEventCase& row = GetParam();
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, row.text, row.autoRepeat);
    EXPECT_EQ(keyRunKindOf(event), row.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, KeyRunKindTest,
    testing::Values(
        KeyEventCase {"ShiftPressed", Qt::Key_Shift, Qt::ShiftModifier, {}, Kind::Modifier},
        KeyEventCase {"CapsLockPressed", Qt::Key_CapsLock, Qt::NoModifier, {}, Kind::Modifier},
        KeyEventCase {"AltGrPressed", Qt::Key_AltGr, Qt::GroupSwitchModifier, {}, Kind::Modifier},
        KeyEventCase {"ControlPressedAlone", Qt::Key_Control, Qt::ControlModifier, {}, Kind::Modifier},
        KeyEventCase {"MetaPressedAlone", Qt::Key_Meta, Qt::MetaModifier, {}, Kind::Modifier},
        KeyEventCase {"AltPressedAlone", Qt::Key_Alt, Qt::AltModifier, {}, Kind::Modifier},
        KeyEventCase {"NumLockPressed", Qt::Key_NumLock, Qt::NoModifier, {}, Kind::Modifier},
        // A held modifier's repeats are no presses of any hand or scanner: they must not keep a run alive.
        KeyEventCase {"ShiftHeldDown", Qt::Key_Shift, Qt::ShiftModifier, {}, std::nullopt, true},
        KeyEventCase {"CapitalWithShift", Qt::Key_A, Qt::ShiftModifier, u"A"_s, Kind::Typing},
        KeyEventCase {"CapitalUnderCapsLock", Qt::Key_A, Qt::NoModifier, u"A"_s, Kind::Typing},
        KeyEventCase {"LowerCase", Qt::Key_A, Qt::NoModifier, u"a"_s, Kind::Typing},
        KeyEventCase {"Digit", Qt::Key_7, Qt::NoModifier, u"7"_s, Kind::Typing},
        KeyEventCase {"KeypadDigit", Qt::Key_7, Qt::KeypadModifier, u"7"_s, Kind::Typing},
        KeyEventCase {"Dash", Qt::Key_Minus, Qt::NoModifier, u"-"_s, Kind::Typing},
        KeyEventCase {"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, u"-"_s, Kind::Typing},
        KeyEventCase {"Dot", Qt::Key_Period, Qt::NoModifier, u"."_s, Kind::Typing},
        KeyEventCase {"Slash", Qt::Key_Slash, Qt::NoModifier, u"/"_s, Kind::Typing},
        KeyEventCase {"SignMadeWithAltGr", Qt::Key_At, Qt::GroupSwitchModifier, u"@"_s, Kind::Typing},
        KeyEventCase {"Backspace", Qt::Key_Backspace, Qt::NoModifier, u"\b"_s, Kind::Typing},
        KeyEventCase {"Return", Qt::Key_Return, Qt::NoModifier, u"\r"_s, Kind::Enter},
        KeyEventCase {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s, Kind::Enter},
        // A scanner set to end its codes with Tab sends no Enter: the run ends, and nothing is looked up.
        KeyEventCase {"TabTerminator", Qt::Key_Tab, Qt::NoModifier, u"\t"_s, Kind::Command},
        KeyEventCase {"PasteShortcut", Qt::Key_V, Qt::ControlModifier, u"\x16"_s, Kind::Command},
        KeyEventCase {"FunctionKey", Qt::Key_F8, Qt::NoModifier, {}, Kind::Command},
        KeyEventCase {"LetterHeldDown", Qt::Key_A, Qt::NoModifier, u"a"_s, Kind::Command, true}),
    test::CaseName());

} // namespace
