/*
 * Shows sale modes as chips that are thrown away and rebuilt on each showModes() call. That call
 * clears the old chips, makes one for each mode the kind lists, switches between the chips and the
 * empty text, and then repairs the tab order and focus. Each chip carries its mode's index in the
 * caller's full list, and the delete signal hands that index back. The indexes hold just for the
 * list last shown, so the receiver has to call showModes() again after changing it.
 */
#include "modules/products/presentation/sale_mode_chip_flow.h"

#include "modules/products/application/sale_mode_summary.h"
#include "modules/products/presentation/sale_mode_icon.h"
#include "modules/products/presentation/wrap_layout.h"
#include "shared/widgets/button_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** Points between chips, between rows, and above the add button. */
constexpr int Gap = 8;
constexpr int IconSize = 18;

QString addText(SaleModeKind kind)
{
    return kind == SaleModeKind::Presentations ? QStringLiteral("Agregar presentación")
                                               : QStringLiteral("Agregar promoción");
}

} // namespace

// The chip layout takes _chipBox as an argument, so _chipBox must stay declared before _chips in
// the class.
SaleModeChipFlow::SaleModeChipFlow(QWidget* parent)
    : QWidget(parent)
    , _chipBox(new QWidget(this))
    , _chips(new WrapLayout(Gap, _chipBox))
    , _empty(new QLabel(this))
    , _add(new QPushButton(this))
{
    setObjectName(QStringLiteral("saleModeChipFlow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);
    layout->addWidget(_chipBox);
    _empty->setObjectName(QStringLiteral("saleModesEmptyLabel"));
    _empty->setProperty("role", QStringLiteral("muted"));
    _empty->setWordWrap(true);
    layout->addWidget(_empty);
    _add->setObjectName(QStringLiteral("addSaleModeButton"));
    _add->setProperty("outlined", true);
    setButtonIcon(_add, QIcon(addSaleModeIcon(IconSize)));
    // Push buttons inside a dialog are auto-default by default; without this, Enter in a nearby
    // field could press this button.
    _add->setAutoDefault(false);
    layout->addWidget(_add, 0, Qt::AlignLeft);
    connect(_add, &QPushButton::clicked, this, &SaleModeChipFlow::addRequested);
}

void SaleModeChipFlow::clearChips()
{
    // takeAt() hands the item over to the caller and does not delete the widget it holds, so both
    // are deleted here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = _chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Returns the delete control rather than the chip, because showModes() needs it for the tab order;
// the chip itself belongs to _chipBox.
QWidget* SaleModeChipFlow::makeChip(const DraftSaleMode& mode, int position)
{
    auto* chip = new QWidget(_chipBox);
    const QString name = QStringLiteral("saleModeChip_%1").arg(position);
    chip->setObjectName(name);
    // A plain QWidget does not paint a style sheet border without this attribute. The rule below
    // selects by object name, so the chip's children do not get a border too.
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#") + name
                        + QStringLiteral(" { border: 1px solid palette(mid); border-radius: 14px; }"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 2, 4, 2);
    row->setSpacing(6);
    auto* icon = new QLabel(chip);
    icon->setPixmap(saleModeIcon(mode.modeType, IconSize));
    row->addWidget(icon);
    auto* summary = new QLabel(saleModeSummary(mode), chip);
    summary->setObjectName(QStringLiteral("saleModeSummaryLabel"));
    summary->setStyleSheet(QStringLiteral("font-weight: 700;"));
    row->addWidget(summary);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("removeSaleModeButton"));
    remove->setText(QStringLiteral("×"));
    remove->setToolTip(QStringLiteral("Quitar"));
    remove->setAutoRaise(true);
    remove->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(remove);
    // The receiver rebuilds the chips, this one included: it must not be deleted inside its own click.
    connect(remove, &QToolButton::clicked, this,
            [this, position] { QTimer::singleShot(0, this, [this, position] { Q_EMIT removeRequested(position); }); });
    _chips->addWidget(chip);
    return remove;
}

void SaleModeChipFlow::showModes(SaleModeKind kind, const QList<DraftSaleMode>& modes, const QString& emptyText)
{
    // Must be read before clearChips(), since deleting the focused control makes the focus move
    // away.
    const QWidget* focus = QApplication::focusWidget();
    const bool chipHadFocus = focus && _chipBox->isAncestorOf(focus);
    clearChips();
    QList<QWidget*> deletes;
    // The index counts skipped modes too. If the kind lists the modes at 0 and 2, the chips are
    // named saleModeChip_0 and saleModeChip_2, and deleting the second reports 2.
    for (int i = 0; i < modes.size(); ++i)
        if (saleModeKindLists(kind, modes[i].modeType))
            deletes.append(makeChip(modes[i], i));
    _chipBox->setVisible(!deletes.isEmpty());
    _empty->setText(emptyText);
    _empty->setVisible(deletes.isEmpty());
    _add->setText(addText(kind));
    chainTabOrder(deletes);
    // A deleted chip's control took the focus with it: the keyboard goes on from the add button.
    if (chipHadFocus)
        _add->setFocus(Qt::OtherFocusReason);
}

void SaleModeChipFlow::chainTabOrder(const QList<QWidget*>& deletes)
{
    // New chips join the end of the window's tab chain; Tab should reach them just before the add button.
    QWidget* previous = _add->previousInFocusChain();
    // The focus chain is a ring, so walking back past widgets that take no focus ends at the add
    // button itself when nothing else qualifies; then there is nothing to chain to.
    while (previous != _add && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    if (previous == _add)
        return;
    // With a field F before the add button and two chips, the links made are F to the first
    // delete, first to second, and second to the add button.
    for (QWidget* remove : deletes) {
        QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    QWidget::setTabOrder(previous, _add);
}

} // namespace korvel
