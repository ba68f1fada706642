/*
 * Edits two lists of values in cents, bills and coins, and shows them as grids of chips that
 * remove a value when clicked. The lists are the only state; each change to them ends in rebuild,
 * which draws both grids again from the lists. The first profile value fills them, with the
 * built-in defaults where the profile has no list. Edits stay in memory until save writes both
 * lists in one database job.
 */
#include "modules/cash_register/presentation/denomination_settings_screen.h"

#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// A running index becomes a cell by division and remainder: index 7 lands in row 1, column 2.
// Columns 0 to 4 hold chips and column 5 takes the spare width.
constexpr int chipsPerRow = 5;

// Empties the grid by taking its first item until none is left. A layout item does not own its
// widget, so both are deleted; otherwise the old chips would stay on the page under the new ones.
void clearGrid(QGridLayout* grid)
{
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

DenominationSettingsScreen::DenominationSettingsScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _billChips(new QGridLayout)
    , _coinChips(new QGridLayout)
    , _saveButton(new BusyButton(QStringLiteral("Guardar")))
{
    setObjectName(QStringLiteral("denominationSettingsScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Denominaciones del conteo"));
    title->setProperty("role", QStringLiteral("heading"));
    bar->addWidget(title);
    bar->addStretch();
    auto* restore = new QPushButton(QStringLiteral("Restaurar México"));
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    restore->setFlat(true);
    connect(restore, &QPushButton::clicked, this, &DenominationSettingsScreen::restoreDefaults);
    bar->addWidget(restore);
    layout->addLayout(bar);

    auto* hint = new QLabel(QStringLiteral("Ajusta los billetes y monedas del conteo avanzado con los valores de tu "
                                           "país — vienen precargados con los de México, pero puedes agregar o "
                                           "quitar los que necesites."));
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // The first pass adds the bills, the second the coins. Adding each grid to the page layout
    // also gives it an owner, as both were created without a parent.
    for (const bool bills : {true, false}) {
        auto* section = new QLabel(bills ? QStringLiteral("Billetes") : QStringLiteral("Monedas"));
        section->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(section);
        layout->addLayout(bills ? _billChips : _coinChips);
    }
    layout->addStretch();
    _saveButton->setObjectName(QStringLiteral("saveDenominationsButton"));
    connect(_saveButton, &QPushButton::clicked, this, &DenominationSettingsScreen::save);
    layout->addWidget(_saveButton);

    // The connection serves a profile that arrives later, the direct call below one that is
    // already there. Until one of them finds a value, loading leaves the grids without chips or
    // add buttons.
    connect(&services.businessProfile(), &BusinessProfileState::changed, this,
            &DenominationSettingsScreen::loadFromProfile);
    loadFromProfile();
}

void DenominationSettingsScreen::loadFromProfile()
{
    // Loaded once, from the first value of the profile; later changes do not overwrite the edits.
    const BusinessProfileState& state = _services.businessProfile();
    if (_loaded || !state.hasValue())
        return;
    // The state can have a value and still hold no profile. That case is decoded like a missing
    // list, and the defaults step in when the decoder returns nothing.
    const std::optional<BusinessProfile>& profile = state.profile();
    try {
        _bills = BusinessProfileRepository::decodeDenominationsList(profile ? profile->cashDenominationBillsJson
                                                                            : std::nullopt)
                     .value_or(CashCount::defaultBillsCents());
        _coins = BusinessProfileRepository::decodeDenominationsList(profile ? profile->cashDenominationCoinsJson
                                                                            : std::nullopt)
                     .value_or(CashCount::defaultCoinsCents());
    } catch (const KorvelError& error) {
        SnackBar::showError(this, error.message());
        // Both lists are reset even if only the coins failed to decode, so a stored bill list is
        // not mixed with default coins.
        _bills = CashCount::defaultBillsCents();
        _coins = CashCount::defaultCoinsCents();
    }
    // Set after a failed decode as well, so the error is shown once and a later profile change
    // does not replace the edits.
    _loaded = true;
    rebuild();
}

bool DenominationSettingsScreen::addValue(bool toBills, std::optional<qint64> cents)
{
    if (!cents || *cents <= 0)
        return false;
    // Both lists are searched whatever the target: 2000 kept as a bill also blocks a coin of 2000.
    if (_bills.contains(*cents) || _coins.contains(*cents)) {
        SnackBar::showError(this, QStringLiteral("Ya existe un billete o moneda con ese valor."));
        return false;
    }
    QList<qint64>& list = toBills ? _bills : _coins;
    list.append(*cents);
    // Largest first: adding 20000 to 50000 and 10000 gives 50000, 20000, 10000.
    std::sort(list.begin(), list.end(), std::greater<>());
    rebuild();
    return true;
}

// Needs only the value, not its list, because a chip passes just its cents. The answer is false
// only when the limit below refuses the removal.
bool DenominationSettingsScreen::removeValue(qint64 cents)
{
    // The limit is on the sum of both lists, so one of them may become empty: with one bill and
    // one coin either can go, and the one left is then refused.
    if (_bills.size() + _coins.size() <= 1) {
        SnackBar::showError(this, QStringLiteral("Debe quedar al menos una denominación."));
        return false;
    }
    // removeOne answers false when the value is not among the bills; only then are the coins
    // tried.
    if (!_bills.removeOne(cents))
        _coins.removeOne(cents);
    rebuild();
    return true;
}

// Replaces both lists in memory without asking; the stored ones stay as they are until save.
void DenominationSettingsScreen::restoreDefaults()
{
    _bills = CashCount::defaultBillsCents();
    _coins = CashCount::defaultCoinsCents();
    rebuild();
}

void DenominationSettingsScreen::rebuild()
{
    fillSection(_billChips, true);
    fillSection(_coinChips, false);
}

// Draws one chip per value and then the add button, which takes the next free cell. With five
// values it starts a new row, at row 1, column 0.
void DenominationSettingsScreen::fillSection(QGridLayout* grid, bool bills)
{
    clearGrid(grid);
    const QList<qint64>& values = bills ? _bills : _coins;
    int index = 0;
    for (qint64 value : values) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("removeDenomination_%1").arg(value));
        chip->setText(Money::format(value) + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("Quitar"));
        // The chip remembers its value rather than its position, since positions shift when the
        // list changes.
        connect(chip, &QToolButton::clicked, this, [this, value] { removeValue(value); });
        grid->addWidget(chip, index / chipsPerRow, index % chipsPerRow, Qt::AlignLeft);
        ++index;
    }
    auto* add = new QToolButton;
    add->setObjectName(bills ? QStringLiteral("addBillButton") : QStringLiteral("addCoinButton"));
    add->setText(QStringLiteral("+ Agregar"));
    connect(add, &QToolButton::clicked, this, [this, bills] { askForValue(bills); });
    grid->addWidget(add, index / chipsPerRow, index % chipsPerRow, Qt::AlignLeft);
    // The chips keep their own width, from the left; the room to spare goes past the last column.
    grid->setColumnStretch(chipsPerRow, 1);
}

// Asks for an amount in a small dialog and returns at once; the value is added later, when the
// dialog is accepted.
void DenominationSettingsScreen::askForValue(bool toBills)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("newDenominationDialog"));
    dialog->setWindowTitle(QStringLiteral("Nueva denominación"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Valor")));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("valueLineEdit"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(field);
    auto* fieldError = FieldErrorLabel::forAmount(field);
    layout->addWidget(fieldError);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Agregar"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    // The dialog is accepted only if the field's error label does not refuse the text. Otherwise
    // it stays open with what was typed.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, fieldError] {
        if (!fieldError->focusIfRefused())
            dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The field can still be read here, because deletion on close waits for the event loop. A
    // repeated value passes the field check and is refused by addValue, after the dialog has
    // closed.
    connect(dialog, &QDialog::accepted, this,
            [this, toBills, field] { addValue(toBills, EntryBounds::readAmount(field->text(), AmountSign::NotNegative)); });
    dialog->open();
    field->setFocus();
}

// Stores both lists together. The job gets copies taken at the click, so edits made while it runs
// neither disturb it nor become part of it.
void DenominationSettingsScreen::save()
{
    const QList<qint64> bills = _bills;
    const QList<qint64> coins = _coins;
    runBusy(_saveButton, QStringLiteral("Guardando..."), _services.db().run([bills, coins](Repositories& repositories) {
        repositories.businessProfile().setCashDenominations(bills, coins);
    }),
            [this] { SnackBar::show(this, QStringLiteral("Denominaciones guardadas.")); });
}

} // namespace korvel
