/*
 * Runs two modal dialogs for clashes found while a product is entered: one tells who owns a
 * duplicated code, the other lets the user choose between similar products. Both are built on the
 * stack, block in exec and are gone when the function returns. The code dialog gives no answer
 * back. The similar-product dialog fills a local decision from its button handlers and returns it
 * only when it was accepted, so every other way of closing it counts as a cancel.
 */
#include "modules/products/presentation/product_code_dialogs.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QString warningOrange = QStringLiteral("#FF8A00");

// Builds the message from a first line, a bullet list and a closing sentence. The bullet with the
// internal code is left out when the owner has none. The closing sentence depends on the kind: a
// typed code is refused by itself, while a code to store blocks the whole save.
QString codeInUseText(CodeInUseDialogKind kind, const QString& code, const Product& owner)
{
    QString text
        = QStringLiteral("El código de barras \"") + code + QStringLiteral("\" ya está asignado al producto:\n\n");
    text += QStringLiteral("• ") + ProductDisplayName::displayName(owner) + QLatin1Char('\n');
    if (!owner.internalCode.isEmpty())
        text += QStringLiteral("• Código interno: ") + owner.internalCode + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += kind == CodeInUseDialogKind::TypedCode
        ? QStringLiteral("No se pueden duplicar códigos de barras en productos distintos.")
        : QStringLiteral("No se puede crear o guardar un producto con un código duplicado. Por favor quita o "
                         "modifica el código.");
    return text;
}

/** A card of the similar-product dialog: Enter or Space on it picks it, like a click. */
class MatchCard : public QPushButton
{
public:
    // The card is itself a button, with labels and a second button laid out on top of it. It
    // decides nothing: the dialog connects both buttons.
    MatchCard(const ProductSimilarityMatch& match, QWidget* parent)
        : QPushButton(parent)
    {
        setObjectName(QStringLiteral("similarProductCard_") + match.product.id);
        setCheckable(false);
        // Keeps the dialog from making a card its default button, which would let Enter pressed
        // elsewhere pick a product.
        setAutoDefault(false);
        setMinimumHeight(64);
        auto* layout = new QHBoxLayout(this);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(ProductDisplayName::displayName(match.product), this);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* subtitle = new QLabel(QStringLiteral("Código: ") + match.product.internalCode
                                        + QStringLiteral(" · Venta: ") + Money::format(match.product.salePriceCents),
                                    this);
        subtitle->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        // The score is a fraction: 0.824 becomes 82.4 and reads "82% similitud". From 0.8 upwards
        // the badge is orange, below that it takes the palette's highlight colour.
        auto* badge
            = new QLabel(QString::number(qint64(std::round(match.score * 100))) + QStringLiteral("% similitud"), this);
        badge->setObjectName(QStringLiteral("similarityBadge"));
        // Solid fills with dark or light text: a tint of orange read as orange on orange over the card's
        // accent, and worse on the focused card.
        badge->setStyleSheet(match.score >= 0.8
                                 ? QStringLiteral("color: #000000; background: #FF8A00; padding: 2px 6px;"
                                                  " border-radius: 8px; font-weight: 700;")
                                 : QStringLiteral("color: palette(highlighted-text); background: palette(highlight);"
                                                  " padding: 2px 6px; border-radius: 8px;"));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
        use = new QPushButton(QStringLiteral("Usar este"), this);
        use->setObjectName(QStringLiteral("useSimilarProductButton"));
        use->setAutoDefault(false);
        layout->addWidget(use);
        // A click on a label has to reach the card underneath. The inner button is not in the list
        // because it takes its own clicks.
        for (QLabel* label : {title, subtitle, badge})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Public so that the dialog can connect it; the card owns it as its parent.
    QPushButton* use = nullptr;

    // As tall as what it lays out: a push button's own hint knows only its text, and would cut "Usar este".
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QPushButton::sizeHint()); }
    // Stops a layout from squeezing the card below the height of its contents.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // With autoDefault off, QPushButton does not click on Enter, so the card does it here. Space
    // goes on to the base class, which handles it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

void showCodeInUseDialog(QWidget* parent, CodeInUseDialogKind kind, const QString& code, const Product& owner)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("codeInUseDialog"));
    const QString title = kind == CodeInUseDialogKind::TypedCode ? QStringLiteral("Código ya en existencia")
                                                                 : QStringLiteral("Código ya registrado");
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(28, 28));
    auto* heading = new QLabel(title, &dialog);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; color: ") + warningOrange + QLatin1Char(';'));
    titleRow->addWidget(icon);
    titleRow->addSpacing(8);
    titleRow->addWidget(heading, 1);
    layout->addLayout(titleRow);
    auto* text = new QLabel(codeInUseText(kind, code, owner), &dialog);
    text->setObjectName(QStringLiteral("codeInUseText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("Entendido"), QDialogButtonBox::AcceptRole);
    // Default button and initial focus together let Enter close the message at once.
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    ok->setFocus();
    dialog.exec();
}

// The handlers below hold references to the local dialog and decision. That works because exec
// returns only after the dialog has closed, so no handler runs later than these variables live.
SimilarProductDecision showSimilarProductDialog(QWidget* parent, const std::vector<ProductSimilarityMatch>& matches)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("similarProductDialog"));
    dialog.setWindowTitle(QStringLiteral("Coincidencias de productos encontradas"));
    dialog.setMinimumWidth(520);
    SimilarProductDecision decision;
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(QStringLiteral("Coincidencias de productos encontradas"), &dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* intro
        = new QLabel(QStringLiteral("Se encontraron artículos parecidos. Selecciona a cuál deseas vincular este "
                                    "código o usar sus datos:"),
                     &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Created without a parent: the scroll area takes ownership in setWidget.
    auto* cards = new QWidget;
    auto* cardsLayout = new QVBoxLayout(cards);
    for (const ProductSimilarityMatch& match : matches) {
        auto* card = new MatchCard(match, cards);
        // Each handler carries its own copy of the product, so the decision does not depend on the
        // match list.
        const auto pick = [&dialog, &decision, product = match.product] {
            decision = {SimilarProductDecision::Choice::UseExisting, product};
            dialog.accept();
        };
        // The inner button does not pass its click on to the card, so both need the connection;
        // either way the answer is the same.
        QObject::connect(card, &QPushButton::clicked, &dialog, pick);
        QObject::connect(card->use, &QPushButton::clicked, &dialog, pick);
        cardsLayout->addWidget(card);
    }
    cardsLayout->addStretch();
    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setWidget(cards);
    // Reserves 76 pixels per card plus 16, up to 320: two matches give 168, four give exactly 320,
    // and longer lists scroll.
    scroll->setMinimumHeight(std::min<int>(int(matches.size()) * 76 + 16, 320));
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelSimilarButton"));
    cancel->setAutoDefault(false);
    auto* createNew = new QPushButton(QStringLiteral("Crear nuevo producto independiente"), &dialog);
    createNew->setObjectName(QStringLiteral("createIndependentButton"));
    // None of the dialog's buttons is an automatic default, so Enter acts on the focused card and
    // cannot create a product by accident.
    createNew->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(createNew);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(createNew, &QPushButton::clicked, &dialog, [&dialog, &decision] {
        decision = {SimilarProductDecision::Choice::CreateNew, std::nullopt};
        dialog.accept();
    });
    // With an empty match list there is no card to focus.
    if (QWidget* first = cards->findChild<MatchCard*>())
        first->setFocus();
    // A rejected dialog returns a fresh decision, whose choice starts as Cancel and which has no
    // product.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return decision;
}

} // namespace korvel
