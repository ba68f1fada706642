/*
 * Pushes pages onto a navigator and checks which page is current, which one closes and where the
 * focus goes. The fixture starts with a base page, routes, that stays under everything pushed, and
 * binds the navigator's Escape in a shortcut registry. The tests send Escape to the focused field,
 * so the key takes the path through that registry, or call pop() directly.
 */
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"
#include "support/event_loop.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

/** A pushed page with a field; it may refuse to close. */
class Page : public QWidget
{
public:
    explicit Page(bool mayClose = true)
        : field(new QLineEdit(this))
        , _mayClose(mayClose)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        // Focusing the page focuses its field, so a test can tell from the field whether the page
        // received the focus.
        setFocusProxy(field);
    }

    QLineEdit* field;

protected:
    // An ignored close event makes QWidget::close() return false, which is how a page built with
    // false refuses.
    void closeEvent(QCloseEvent* event) override { event->setAccepted(_mayClose); }

private:
    bool _mayClose;
};

class RootNavigatorTest : public ::testing::Test
{
protected:
    RootNavigatorTest()
        : routes(new Page)
        , navigator(routes)
    {
        navigator.bindEscape(keys);
        navigator.resize(800, 600);
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        routes->field->setFocus();
    }

    // Declared before the navigator and so destroyed after it: the navigator's Escape binding
    // lives in this registry. The routes page must likewise exist before the navigator is built
    // from it.
    ShortcutRegistry keys;
    Page* routes;
    RootNavigator navigator;
};

TEST_F(RootNavigatorTest, APushedPageIsTheCurrentOneUntilEscapeClosesIt)
{
    EXPECT_EQ(rootNavigatorKey(), &navigator);
    EXPECT_TRUE(navigator.isCurrent(routes->field));

    // QPointer turns null when the page is deleted, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<Page> page = new Page;
    navigator.push(page);
    EXPECT_EQ(navigator.top(), page);
    EXPECT_TRUE(navigator.isCurrent(page->field));
    EXPECT_FALSE(navigator.isCurrent(routes->field)) << "the route under a pushed page is not current";
    EXPECT_EQ(RootNavigator::of(page->field), &navigator);
    ASSERT_TRUE(page->field->hasFocus());

    QTest::keyClick(page->field, Qt::Key_Escape);
    EXPECT_FALSE(navigator.canPop());
    // A deleteLater() takes effect in the event loop, which this test does not run, so pending
    // deletions are carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull()) << "a popped page is deleted";
    EXPECT_TRUE(routes->field->hasFocus()) << "the focus returns where it was";
    EXPECT_TRUE(navigator.isCurrent(routes->field));
}

TEST_F(RootNavigatorTest, APushedPageHandsItsFocusDownTheWholeProxyChain)
{
    // A page showing a form that hands the focus to its first field, behind a button the chain skips.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QPushButton(QStringLiteral("Antes")));
    auto* form = new Page;
    layout->addWidget(form);
    page->setFocusProxy(form);

    navigator.push(page);
    EXPECT_TRUE(form->field->hasFocus());
}

TEST_F(RootNavigatorTest, APageThatRefusesToCloseStays)
{
    auto* page = new Page(false);
    navigator.push(page);
    EXPECT_FALSE(navigator.pop());
    EXPECT_EQ(navigator.top(), page);
    // A new navigator holds nothing but its routes, so there is no page that pop() could take.
    EXPECT_FALSE(RootNavigator(new QWidget).pop()) << "the routes are never popped";
}

TEST_F(RootNavigatorTest, EscapeGoesThroughTheShortcutRegistry)
{
    ASSERT_TRUE(std::ranges::any_of(keys.bindings(), [&](const ShortcutRegistry::Binding& binding) {
        return binding.owner == &navigator && binding.key == QKeyCombination(Qt::Key_Escape);
    }));

    // A page that binds Escape itself goes first.
    auto* own = new Page;
    int ownEscapes = 0;
    // The handler counts the press and returns true, since the count is at least 1. The checks
    // below require that the navigator did not also close the page on that same key.
    keys.bind(Qt::Key_Escape, ShortcutScope::Page, own, QStringLiteral("propia"), [&] { return ++ownEscapes > 0; });
    navigator.push(own);
    QTest::keyClick(own->field, Qt::Key_Escape);
    EXPECT_EQ(ownEscapes, 1);
    EXPECT_EQ(navigator.top(), own);

    // A page that refuses to close stays, and the key goes on to its focused field.
    auto* refusing = new Page(false);
    // Pushed on top of the previous page, which is still there, so a wrong pop would make that
    // page the top one.
    navigator.push(refusing);
    QTest::keyClick(refusing->field, Qt::Key_Escape);
    EXPECT_EQ(navigator.top(), refusing);
}

TEST_F(RootNavigatorTest, NothingIsCurrentWhileAModalDialogIsOpen)
{
    // Starts as true, so the test also fails if the timer below never runs.
    bool currentUnderDialog = true;
    QDialog dialog(&navigator);
    // exec() blocks in its own event loop, so the check is queued beforehand and runs inside that
    // loop. reject() then ends it; without that call the test would hang.
    QTimer::singleShot(0, &dialog, [&] {
        currentUnderDialog = navigator.isCurrent(routes->field);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_FALSE(currentUnderDialog);
    EXPECT_TRUE(navigator.isCurrent(routes->field));
}

} // namespace
