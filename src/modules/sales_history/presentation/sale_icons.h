#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvel {

/** The small pictures of the sales history, the receipt preview and the return screen, drawn in code. */
enum class SaleIcon
{
    Banknote,
    Card,
    OpposedArrows,
    Dollar,
    Question,
    Wallet,
    Receipt,
    Printer,
    Return,
    Calendar,
    Search,
};

QPixmap saleIconPixmap(SaleIcon icon, int size = 16);
QIcon saleIcon(SaleIcon icon);

/** The history's payment icons: cash a banknote, card a card, mixed both, other arrows, dollar "$", else "?". */
QList<SaleIcon> historyPaymentIcons(const QString& paymentType);
/** The receipt's payment icon: cash and mixed a banknote, card a card, other a wallet, dollar "$", else a receipt. */
SaleIcon receiptPaymentIcon(const QString& paymentType);

} // namespace korvel
