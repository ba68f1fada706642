/*
 * Centres a column of limited width: its stretch factor takes the page's width first, and the side
 * stretches share what exceeds the maximum.
 */
#include "shared/widgets/centred_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace korvel {

QVBoxLayout* centredColumn(QWidget* page, int maxWidth)
{
    auto* outer = new QHBoxLayout(page);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    return new QVBoxLayout(column);
}

} // namespace korvel
