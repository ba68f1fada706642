/*
 * Shows the expiring lots in a modal dialog: a heading and a request worded for the most pressing
 * lot, then one row per alert and a single button to accept. The constructor builds everything
 * from the given alerts and keeps none of them, so a later change in the data needs a new dialog.
 * Wording and measures come from MedicineExpiryNotice.
 */
#include "modules/shell/presentation/medicine_expiry_dialog.h"

#include "core/catalog/product_display.h"
#include "modules/shell/application/medicine_expiry_notice.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

QWidget* alertRow(const MedicineExpiryAlert& alert, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel(QStringLiteral("⚠"), row);
    icon->setStyleSheet(QStringLiteral("color: #FF8A00; font-size: 20px;"));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(ProductDisplayName::displayName(alert.product), row);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    texts->addWidget(new QLabel(MedicineExpiryNotice::subtitle(alert), row));
    // The stretch gives the texts all the width the icon leaves.
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

MedicineExpiryDialog::MedicineExpiryDialog(const std::vector<MedicineExpiryAlert>& alerts, QWidget* parent)
    : QDialog(parent)
{
    // A precondition for the caller: Q_ASSERT does nothing in builds without debug checks, and
    // front() on an empty vector is undefined.
    Q_ASSERT(!alerts.empty());
    setObjectName(QStringLiteral("medicineExpiryDialog"));
    setModal(true);
    // The first alert speaks for the whole list, so the alerts must arrive with the soonest first.
    const MedicineExpiryUrgency urgency = alerts.front().urgency();
    setWindowTitle(MedicineExpiryNotice::title(urgency));

    auto* title = new QLabel(MedicineExpiryNotice::title(urgency), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Relative to the user's font: 10 points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);

    // The content (message and list) has the size the warning asks for; title and button sit around it.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("alertContent"));
    // One alert asks for 186 and gets the minimum of 220, three get 318, and six would need 516
    // but stop at 500, from where the list scrolls.
    content->setFixedSize(MedicineExpiryNotice::DialogWidth, MedicineExpiryNotice::dialogHeight(int(alerts.size())));

    auto* message = new QLabel(MedicineExpiryNotice::message(urgency), content);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setWordWrap(true);

    auto* list = new QListWidget(content);
    list->setObjectName(QStringLiteral("alertList"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Leaves the keyboard to the button, so Enter accepts at once.
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid rgba(128, 128, 128, 0.3); }"));
    for (const MedicineExpiryAlert& alert : alerts) {
        // Passing the list as parent already appends the item, so the rows keep the order of the
        // alerts.
        auto* item = new QListWidgetItem(list);
        QWidget* row = alertRow(alert, list);
        // The item does not take its height from the widget placed on it; without this hint the
        // two lines of text would be cut off.
        item->setSizeHint(row->sizeHint());
        list->setItemWidget(item, row);
    }

    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(message);
    contentLayout->addSpacing(12);
    contentLayout->addWidget(list, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(content);
    layout->addWidget(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it around the
    // fixed content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace korvel
