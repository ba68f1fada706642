/*
 * Draws the code chips and the row for adding a code, and reports what the user asks for through
 * signals. It stores nothing: the owner reads typedCode and selectedType when addRequested
 * arrives, and passes a new list to showPendingCodes or showLiveCodes after a change. Both lists
 * are drawn by clearing the chips and building them again with makeChip. showLiveError swaps the
 * chips and the adder for a message until the next live list arrives.
 */
#include "modules/products/presentation/product_code_section.h"

#include "modules/products/presentation/wrap_layout.h"
#include "shared/widgets/wheel_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString primaryType = QStringLiteral("upc_primary");
const QString previousType = QStringLiteral("upc_previous");

/** Space between code chips, across and between rows. */
constexpr int ChipSpacing = 6;

} // namespace

ProductCodeSection::ProductCodeSection(QWidget* parent)
    : QWidget(parent)
    , _chips(new WrapLayout(ChipSpacing))
    , _error(new QLabel(this))
    , _adder(new QWidget(this))
    , _codeField(new QLineEdit(_adder))
    , _type(new QComboBox(_adder))
    , _add(new QToolButton(_adder))
{
    setObjectName(QStringLiteral("productCodeSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _chips->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_chips);
    _error->setObjectName(QStringLiteral("productCodesError"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);

    _codeField->setObjectName(QStringLiteral("productCodeLineEdit"));
    _codeField->setPlaceholderText(QStringLiteral("Escanea o escribe código"));
    _codeField->setToolTip(QStringLiteral("Escanea o escribe código"));
    _type->setObjectName(QStringLiteral("productCodeTypeComboBox"));
    _type->setToolTip(QStringLiteral("Tipo"));
    // Without this, scrolling the form with the pointer over the list would change the type
    // unnoticed.
    ignoreWheelUnlessFocused(_type);
    // The label is for the user; the item data holds the key that gets stored. The primary type
    // comes first, which resetType relies on.
    _type->addItem(typeLabel(primaryType), primaryType);
    _type->addItem(typeLabel(previousType), previousType);
    _add->setObjectName(QStringLiteral("addProductCodeButton"));
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(QStringLiteral("Agregar código"));
    // A tool button takes the focus by Tab alone unless told otherwise; this lets a click give it
    // the focus too.
    _add->setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(_adder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_codeField, 2);
    row->addWidget(_type, 1);
    row->addWidget(_add);
    layout->addWidget(_adder);

    connect(_codeField, &QLineEdit::returnPressed, this, &ProductCodeSection::addRequested);
    connect(_add, &QToolButton::clicked, this, &ProductCodeSection::addRequested);
}

// Line breaks are removed inside the text as well as at its ends: "75\n01" becomes "7501". A field
// of blanks gives an empty string, which callers treat as no code.
QString ProductCodeSection::typedCode() const
{
    QString code = _codeField->text();
    code.remove(QLatin1Char('\r'));
    code.remove(QLatin1Char('\n'));
    return code.trimmed();
}

// Falls back to the primary type when the list has no current entry.
QString ProductCodeSection::selectedType() const
{
    const QString type = _type->currentData().toString();
    return type.isEmpty() ? primaryType : type;
}

void ProductCodeSection::resetType()
{
    _type->setCurrentIndex(0);
}

// Turns a stored type key into its Spanish label. A key that is not among the four known ones,
// including an empty one, reads "Otro".
QString ProductCodeSection::typeLabel(const QString& type)
{
    if (type == primaryType)
        return QStringLiteral("UPC/EAN principal");
    if (type == previousType)
        return QStringLiteral("UPC anterior");
    // Imported catalogues bring these kinds too; the stored key is never shown to the owner.
    if (type == QStringLiteral("internal"))
        return QStringLiteral("Interno");
    if (type == QStringLiteral("supplier"))
        return QStringLiteral("Proveedor");
    return QStringLiteral("Otro");
}

// The chips are hidden at once but deleted later, because a chip's own remove button may have
// started this: its click reaches the owner, which redraws the list while the button's signal is
// still being delivered. The layout items have no such tie and go immediately.
void ProductCodeSection::clearChips()
{
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Builds one chip with its remove button and adds it to the row; the caller connects the button.
// The style sheet selects by object name, so the border stays on the chip and is not repeated on
// the labels inside.
QWidget* ProductCodeSection::makeChip(const QString& text, const QString& objectName, const QString& leading)
{
    auto* chip = new QWidget(this);
    chip->setObjectName(objectName);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#") + objectName
                        + QStringLiteral(" { border: 1px solid palette(mid); border-radius: 14px; }"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 2, 4, 2);
    if (!leading.isEmpty())
        row->addWidget(new QLabel(leading, chip));
    auto* label = new QLabel(text, chip);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    row->addWidget(label);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("removeCodeButton"));
    remove->setText(QStringLiteral("×"));
    remove->setToolTip(QStringLiteral("Quitar código"));
    remove->setAutoRaise(true);
    row->addWidget(remove);
    _chips->addWidget(chip);
    return chip;
}

void ProductCodeSection::showPendingCodes(const QList<ProductCodeInput>& codes)
{
    clearChips();
    for (int i = 0; i < codes.size(); ++i) {
        QWidget* chip = makeChip(codes[i].code + QStringLiteral(" · ") + typeLabel(codes[i].type),
                                 QStringLiteral("pendingCodeChip_%1").arg(i), {});
        // A chip holds a single tool button, so this finds its remove button. The captured index
        // is the position in this list and holds until the next redraw.
        connect(chip->findChild<QToolButton*>(), &QToolButton::clicked, this,
                [this, i] { Q_EMIT removePendingRequested(i); });
    }
}

// Also undoes showLiveError: the message goes and the adder comes back.
void ProductCodeSection::showLiveCodes(const std::vector<ProductCode>& codes)
{
    clearChips();
    _error->hide();
    _adder->show();
    if (codes.empty()) {
        auto* none = new QLabel(QStringLiteral("Sin códigos asignados."), this);
        none->setProperty("role", QStringLiteral("muted"));
        _chips->addWidget(none);
        return;
    }
    for (const ProductCode& code : codes) {
        const bool primary = code.codeType == primaryType;
        QWidget* chip = makeChip(code.code + QStringLiteral(" · ") + typeLabel(code.codeType),
                                 QStringLiteral("liveCodeChip_") + code.id,
                                 primary ? QStringLiteral("<span style='color:#FFB300'>★</span>")
                                         : QStringLiteral("<span style='color:gray'>⟲</span>"));
        // The whole code is captured, so a removal does not depend on positions in a list that may
        // change meanwhile.
        connect(chip->findChild<QToolButton*>(), &QToolButton::clicked, this,
                [this, code] { Q_EMIT removeLiveRequested(code); });
    }
}

// The adder is hidden as well, so no code can be added while the stored ones are unknown.
void ProductCodeSection::showLiveError(const QString& message)
{
    clearChips();
    _error->setText(QStringLiteral("Error: ") + message);
    _error->show();
    _adder->hide();
}

} // namespace korvel
