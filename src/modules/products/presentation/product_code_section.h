#pragma once

#include "database/tables/product_codes_table.h"
#include "repositories/product_inputs.h"

#include <QList>
#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace korvel {

class WrapLayout;

/**
 * The codes of the product form: chips of the codes (pending ones while creating, the stored ones
 * while editing) over the field where a code is scanned or typed, its type and the "Agregar código"
 * button. It only shows; the form decides what an add or a removal does.
 */
class ProductCodeSection : public QWidget
{
    Q_OBJECT

public:
    explicit ProductCodeSection(QWidget* parent = nullptr);

    /** The field's text: trimmed, without carriage returns or line feeds (scanners may send them). */
    QString typedCode() const;
    QLineEdit* codeField() const { return _codeField; }
    /** "upc_primary" or "upc_previous". */
    QString selectedType() const;
    void resetType();

    /** The chips of codes not stored yet (creating). */
    void showPendingCodes(const QList<ProductCodeInput>& codes);
    /** The chips of the product's stored codes (editing). */
    void showLiveCodes(const std::vector<ProductCode>& codes);
    /** The live codes failed to load: the section shows only the error. */
    void showLiveError(const QString& message);

    /** The label of a code type ("UPC/EAN principal"); the type itself when it has none. */
    static QString typeLabel(const QString& type);

Q_SIGNALS:
    /** Enter in the field or the add button. */
    void addRequested();
    void removePendingRequested(int index);
    void removeLiveRequested(const korvel::ProductCode& code);

private:
    void clearChips();
    QWidget* makeChip(const QString& text, const QString& objectName, const QString& leading);

    WrapLayout* _chips;
    QLabel* _error;
    QWidget* _adder;
    QLineEdit* _codeField;
    QComboBox* _type;
    QToolButton* _add;
};

} // namespace korvel
