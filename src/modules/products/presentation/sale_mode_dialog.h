#pragma once

#include "modules/products/application/draft_sale_mode.h"
#include "modules/products/application/sale_mode_kind.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class FieldErrorLabel;

/**
 * The frame of the two dialogs that add a sale mode: "Cancelar" (also Escape) closes it; "Agregar"
 * (also Enter in a field) reads the fields and, when they hold an acceptable mode, hands it to the
 * caller's add action, which decides what adding means: keep a draft, or store it at once. Input
 * that is not acceptable leaves the dialog open, without a message except under a price it cannot read and under
 * a quantity that would sell a fraction of a product sold by the piece. Tab walks the fields, then both buttons;
 * Enter on a focused button presses it.
 */
class SaleModeDialog : public QDialog
{
    Q_OBJECT

public:
    /**
     * The dialog of @p kind: "Agregar presentación" for presentations, "Agregar promoción" for
     * promotions. @p salePriceCents and @p unit are the product's, for the presentation's estimate.
     */
    static SaleModeDialog* create(SaleModeKind kind, std::optional<qint64> salePriceCents, const QString& unit,
                                  QWidget* parent);

    /**
     * Receives the mode when "Agregar" is pressed with acceptable input. It closes the dialog with
     * accept() once the mode is added, or calls addFailed() to leave it open for another try.
     */
    using AddAction = std::function<void(SaleModeDialog& dialog, const DraftSaleMode& mode)>;

    void setAddAction(AddAction action) { _addAction = std::move(action); }
    /** Adding failed: "Agregar" works again and the dialog stays open. */
    void addFailed();

protected:
    /** @p unit is the product's: a quantity field refuses a fraction of a piece (SaleModeUnitRule). */
    SaleModeDialog(const QString& title, const QString& unit, QWidget* parent);

    /** The mode the fields describe, or nothing while they do not describe an acceptable one. */
    virtual std::optional<DraftSaleMode> readMode() const = 0;

    /**
     * A field with its caption above it, added to the form part of the dialog. Both sit in the field's
     * parent widget, which shows and hides them together.
     */
    QLineEdit* addField(const QString& objectName, const QString& caption, const QString& hint, bool numeric);
    /**
     * addField() for a price, with the line under it that says why a typed price cannot be read ("2,500",
     * a third decimal, a sign); "Agregar" stays in the field while that line shows a message.
     */
    QLineEdit* addPriceField(const QString& objectName, const QString& caption, const QString& hint);
    /** A drop-down with its caption above it, added like a field. */
    QComboBox* addChoice(const QString& objectName, const QString& caption);
    /**
     * addField() for a quantity a sale of the mode sells, with the line under it that refuses a fraction of a
     * piece when the product is sold by the piece; "Agregar" stays in the field while that line shows a message.
     */
    QLineEdit* addQuantityField(const QString& objectName, const QString& caption, const QString& hint);

private:
    void add();

    QVBoxLayout* _fields;
    QPushButton* _cancel;
    QPushButton* _add;
    AddAction _addAction;
    QString _unit;
    /** The lines under the price and quantity fields; a visible one with a message holds "Agregar". */
    QList<FieldErrorLabel*> _fieldErrors;
};

} // namespace korvel
