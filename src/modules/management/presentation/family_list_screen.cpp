/*
 * Shows the families as a two-line list and opens a detail page or a new-family form from it. A
 * database watch feeds showFamilies, which copies the rows into _families and rebuilds the list
 * widget from them, so a list row and an index in _families mean the same family. Keys and clicks
 * both go through _highlight and end in openFamily, which pushes a page on the root navigator. The
 * stored _highlight is a plain row number that may lie outside the current list, so keys and
 * painting read it through highlighted().
 */
#include "modules/management/presentation/family_list_screen.h"

#include "modules/management/presentation/family_detail_screen.h"
#include "modules/management/presentation/family_form_screen.h"
#include "repositories/family_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

FamilyListScreen::FamilyListScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _empty(new QLabel(QStringLiteral("Sin familias todavía. Presiona F12 o el botón \"+\" para crear una.")))
    , _list(new QListWidget)
{
    setObjectName(QStringLiteral("familyListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    // The empty text and the list share one column inside the view's content; showFamilies makes
    // just one of them visible, and that one fills the space.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    _empty->setObjectName(QStringLiteral("familyListEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setProperty("role", QStringLiteral("muted"));
    column->addWidget(_empty, 1);
    _list->setObjectName(QStringLiteral("familyList"));
    // The frame keeps the focus; the list only shows the highlight.
    _list->setFocusPolicy(Qt::NoFocus);
    column->addWidget(_list, 1);
    _view->setContent(content);
    layout->addWidget(_view, 1);

    auto* add = new QPushButton(QStringLiteral("+  Nueva familia (F12)"));
    add->setObjectName(QStringLiteral("newFamilyButton"));
    add->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(add, 0, Qt::AlignRight);

    connect(add, &QPushButton::clicked, this, &FamilyListScreen::openNewFamily);
    // The clicked row becomes the highlight before the page opens, so the arrow keys later
    // continue from that row.
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        _highlight = _list->row(item);
        openFamily(_highlight);
    });
    services.db().watch<std::vector<Family>>(
        FamilyRepository::tables(), this, [](Repositories& r) { return r.families().getAll(); },
        [this](const std::vector<Family>& families) { showFamilies(families); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
    bindKeys();
}

QString FamilyListScreen::modeText(const QString& inventoryMode)
{
    // Two modes are matched by their exact text; any other value, an empty one included, reads as
    // individual stock.
    if (inventoryMode == QStringLiteral("shared"))
        return QStringLiteral("Inventario compartido");
    if (inventoryMode == QStringLiteral("detailed"))
        return QStringLiteral("Inventario detallado por variante");
    return QStringLiteral("Inventario individual");
}

int FamilyListScreen::highlighted() const
{
    if (_families.empty())
        return -1;
    // Clamps on reading and leaves _highlight as it is: with _highlight 4 and three families left,
    // the result is 2. The empty case must return first, because clamp needs an upper bound that
    // is not below 0.
    return std::clamp(_highlight, 0, int(_families.size()) - 1);
}

void FamilyListScreen::showFamilies(const std::vector<Family>& families)
{
    // Must come before setCurrentRow below, since highlighted() takes its bounds from _families.
    _families = families;
    // Deletes the old items too; the list widget owns them.
    _list->clear();
    for (const Family& family : families) {
        auto* item = new QListWidgetItem(QStringLiteral("▦  ") + family.name + QStringLiteral("\n      ")
                                         + modeText(family.inventoryMode));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setSizeHint(QSize(0, 52));
        _list->addItem(item);
    }
    _empty->setVisible(families.empty());
    _list->setVisible(!families.empty());
    if (!families.empty())
        _list->setCurrentRow(highlighted());
    _view->showContent();
}

void FamilyListScreen::bindKeys()
{
    // A handler's result tells the registry whether the key was used. F12 returns true in every
    // case, the others return false while there are no families.
    ShortcutRegistry& keys = _services.shortcuts();
    const auto frame = ShortcutScope::Frame;
    keys.bind(Qt::Key_F12, frame, this, QStringLiteral("Familias: nueva familia"), [this] {
        openNewFamily();
        return true;
    });
    keys.bind(Qt::Key_Down, frame, this, QStringLiteral("Familias: siguiente"), [this] { return moveHighlight(1); });
    keys.bind(Qt::Key_Up, frame, this, QStringLiteral("Familias: anterior"), [this] { return moveHighlight(-1); });
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
    // bound.
    keys.bind(Qt::Key_Return, frame, this, QStringLiteral("Familias: abrir"), [this] { return openHighlighted(); });
    keys.bind(Qt::Key_Enter, frame, this, QStringLiteral("Familias: abrir"),
              [this] { return openHighlighted(); });
}

bool FamilyListScreen::moveHighlight(int step)
{
    if (_families.empty())
        return false;
    // Steps from the clamped row, not from the stored one, so the first press after the list has
    // shrunk moves from the row on screen. With three families, a step down from row 2 gives
    // clamp(3, 0, 2) = 2 and the highlight stays.
    _highlight = std::clamp(highlighted() + step, 0, int(_families.size()) - 1);
    _list->setCurrentRow(_highlight);
    return true;
}

bool FamilyListScreen::openHighlighted()
{
    if (_families.empty())
        return false;
    openFamily(highlighted());
    return true;
}

void FamilyListScreen::openFamily(int row)
{
    // Without a navigator, or with a row outside _families, nothing opens. The page gets only the
    // family's id, so it does not depend on this list's copy.
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator || row < 0 || row >= int(_families.size()))
        return;
    navigator->push(new FamilyDetailScreen(_services, _families[size_t(row)].id));
}

void FamilyListScreen::openNewFamily()
{
    // nullopt in place of a family makes the form start a new one.
    if (RootNavigator* navigator = RootNavigator::of(this))
        navigator->push(new FamilyFormScreen(_services, std::nullopt));
}

} // namespace korvel
