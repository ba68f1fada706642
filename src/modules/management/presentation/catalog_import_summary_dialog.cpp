/*
 * Turns the result of a finished import into a dialog of rows, one for each line that
 * catalogImportSummaryLines returns. iconOf picks the symbol and colour from the line's kind, and
 * the constructor stacks the rows above a single button that accepts the dialog. Everything is
 * built once in the constructor; the result is not kept afterwards.
 */
#include "modules/management/presentation/catalog_import_summary_dialog.h"

#include "modules/management/application/catalog_import_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

using Kind = CatalogImportSummaryLine::Kind;

/** The icon of a line and the colour it is drawn in (empty for the normal text colour). */
std::pair<QString, QString> iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Time: return {QStringLiteral("◷"), {}};
    case Kind::Created: return {QStringLiteral("✔"), QStringLiteral("#2e7d32")};
    case Kind::Updated: return {QStringLiteral("⟳"), {}};
    case Kind::Skipped: return {QStringLiteral("⊘"), QStringLiteral("#757575")};
    case Kind::Failed: return {QStringLiteral("✖"), QStringLiteral("#c62828")};
    case Kind::Review: return {QStringLiteral("⚠"), QStringLiteral("#ef6c00")};
    }
    // Reached only by a value that has no case above. The switch has no default, so compilers can
    // warn when a kind is added without one.
    return {};
}

} // namespace

CatalogImportSummaryDialog::CatalogImportSummaryDialog(const CatalogImportResult& result, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("catalogImportSummaryDialog"));
    setWindowTitle(QStringLiteral("Importación terminada"));
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Importación terminada"));
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    column->addWidget(title);
    int index = 0;
    for (const CatalogImportSummaryLine& line : catalogImportSummaryLines(result)) {
        const auto [icon, colour] = iconOf(line.kind);
        auto* row = new QHBoxLayout;
        auto* iconLabel = new QLabel(icon);
        iconLabel->setFixedWidth(24);
        auto* text = new QLabel(line.text);
        text->setObjectName(QStringLiteral("summaryLine%1").arg(index++));
        text->setWordWrap(true);
        if (!colour.isEmpty()) {
            iconLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
            // A created line colours only its icon; skipped, failed and review lines colour the
            // text too. Time and updated lines have no colour and skip this block.
            if (line.kind != Kind::Created)
                text->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        }
        row->addWidget(iconLabel, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        // The labels have no owner until here: joining the dialog's layout makes the dialog their
        // parent.
        column->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Entendido"));
    ok->setObjectName(QStringLiteral("understoodButton"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    column->addSpacing(8);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

} // namespace korvel
