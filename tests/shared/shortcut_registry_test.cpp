/*
 * Sends simulated key presses to a live, active window and counts how often each bound handler
 * runs. The fixture nests an edit field in a frame in a window, and bindCounting() ties a key to a
 * counter that belongs to the test. From those counts the tests check that duplicates are refused,
 * that inner scopes go before outer ones, that an unhandled key travels on, and that hidden,
 * covered or deleted owners stay silent. Each test gets a fixture of its own, so no binding
 * carries over to the next.
 */
#include "shared/widgets/shortcut_registry.h"

#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvel {
namespace {

/** A window with a frame and an edit field inside it, shown and active. */
class ShortcutRegistryTest : public ::testing::Test
{
protected:
    ShortcutRegistryTest()
    {
        window.resize(400, 300);
        frame = new QWidget(&window);
        edit = new QLineEdit(frame);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->addWidget(edit);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(frame);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window, so the wait comes before
        // setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }

    /** Binds @p key and counts its calls in @p calls; the handler answers @p handled. */
    quint64 bindCounting(Qt::Key key, ShortcutScope scope, QWidget* owner, int& calls, bool handled = true)
    {
        // The counter is held by reference and must outlive the key presses; the answer is copied,
        // so it is fixed when the key is bound.
        return registry.bind(key, scope, owner, u"prueba"_s, [&calls, handled] {
            ++calls;
            return handled;
        });
    }

    // Declared before the window and so destroyed after it: the owners of the bindings die while
    // the registry still exists.
    ShortcutRegistry registry;
    QWidget window;
    QWidget* frame;
    QLineEdit* edit;
};

TEST_F(ShortcutRegistryTest, AKeyIsBoundOncePerScopeAndOwner)
{
    int calls = 0;
    EXPECT_NE(bindCounting(Qt::Key_F4, ShortcutScope::Window, &window, calls), 0u);
    // The same key again for the window, or for a widget inside it, in the same scope: refused.
    EXPECT_EQ(bindCounting(Qt::Key_F4, ShortcutScope::Window, &window, calls), 0u);
    EXPECT_EQ(bindCounting(Qt::Key_F4, ShortcutScope::Window, frame, calls), 0u);
    EXPECT_EQ(registry.conflicts().size(), 2);
    EXPECT_TRUE(registry.conflicts().front().contains(u"F4"_s));
    // Another scope or another key is fine.
    EXPECT_NE(bindCounting(Qt::Key_F4, ShortcutScope::Frame, frame, calls), 0u);
    EXPECT_NE(bindCounting(Qt::Key_F5, ShortcutScope::Window, &window, calls), 0u);
    // The three accepted bindings are F4 for the window, F4 for the frame and F5 for the window;
    // the two refused ones left only conflicts.
    EXPECT_EQ(registry.bindings().size(), 3u);
}

TEST_F(ShortcutRegistryTest, InnerScopesGoFirstAndMayPassTheKeyOn)
{
    int windowCalls = 0;
    int frameCalls = 0;
    bindCounting(Qt::Key_F4, ShortcutScope::Window, &window, windowCalls);
    const quint64 frameBinding = bindCounting(Qt::Key_F4, ShortcutScope::Frame, frame, frameCalls);

    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(frameCalls, 1);
    EXPECT_EQ(windowCalls, 0);

    // A frame handler that does not handle the key lets the window's run, once.
    registry.unbind(frameBinding);
    // The earlier binding had to go first, or this one would be refused as a duplicate. The
    // counter carries on from 1, so the next press takes it to 2.
    bindCounting(Qt::Key_F4, ShortcutScope::Frame, frame, frameCalls, false);
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(frameCalls, 2);
    EXPECT_EQ(windowCalls, 1);
}

TEST_F(ShortcutRegistryTest, AnUnhandledKeyIsOfferedOnceAndReachesTheWidget)
{
    int calls = 0;
    bindCounting(Qt::Key_A, ShortcutScope::Window, &window, calls, false);
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(calls, 1);
    // Exactly one "a" shows that the press still typed its letter after the handler declined it.
    EXPECT_EQ(edit->text(), u"a"_s);
}

TEST_F(ShortcutRegistryTest, HiddenOwnersAndCoveredWindowsDoNotAct)
{
    int frameCalls = 0;
    int windowCalls = 0;
    int dialogCalls = 0;
    bindCounting(Qt::Key_F6, ShortcutScope::Frame, frame, frameCalls);
    bindCounting(Qt::Key_F1, ShortcutScope::Window, &window, windowCalls);

    frame->hide();
    QTest::keyClick(&window, Qt::Key_F6);
    EXPECT_EQ(frameCalls, 0);
    frame->show();

    QDialog dialog(&window);
    auto* dialogEdit = new QLineEdit(&dialog);
    bindCounting(Qt::Key_F1, ShortcutScope::Dialog, &dialog, dialogCalls);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialogEdit->setFocus();
    QTest::keyClick(dialogEdit, Qt::Key_F1);
    // The frame is visible again here, so only the open dialog keeps its handler from running.
    QTest::keyClick(dialogEdit, Qt::Key_F6);
    EXPECT_EQ(windowCalls, 0);
    EXPECT_EQ(frameCalls, 0);
    EXPECT_EQ(dialogCalls, 1);

    dialog.close();
    QTest::keyClick(edit, Qt::Key_F1);
    // The window's binding was merely held back by the dialog and works again once it closes.
    EXPECT_EQ(windowCalls, 1);
}

TEST_F(ShortcutRegistryTest, BindingsGoAwayWithTheirOwner)
{
    int calls = 0;
    auto* page = new QWidget(&window);
    bindCounting(Qt::Key_Escape, ShortcutScope::Page, page, calls);
    EXPECT_EQ(registry.bindings().size(), 1u);
    // No unbind() is called: deleting the owner alone must empty the registry.
    delete page;
    EXPECT_TRUE(registry.bindings().empty());
    // A new page may bind the key again.
    auto* next = new QWidget(&window);
    EXPECT_NE(bindCounting(Qt::Key_Escape, ShortcutScope::Page, next, calls), 0u);
}

} // namespace
} // namespace korvel
