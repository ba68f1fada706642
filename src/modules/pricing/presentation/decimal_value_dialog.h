#pragma once

#include "korvel_register_shared/pricing_method.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace korvel {

class FieldErrorLabel;

/**
 * A small dialog that edits one optional decimal setting: a focused field and the buttons of removal,
 * "Cancelar" and "Guardar". "Guardar" with an empty field removes the value; with text that does not
 * read as a number (trimmed, "," as ".") it stays open with "Captura un número válido." (or, for "1,500" under
 * markup, both readings of it) so a typo never removes the setting, and with a value the setting cannot keep
 * (Texts::refusal). Esc or closing it otherwise counts as "Cancelar".
 * Deletes itself when closed.
 */
class DecimalValueDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Removed,
        Cancelled,
        Saved,
    };

    struct Texts
    {
        QString title;
        QString fieldLabel;
        QString prefix;
        QString suffix;
        QString removeButton;
        /** Small text under the field; none when empty. */
        QString note;
        /**
         * The pricing method a margin typed here is read under (readMarginField). A value that is no margin reads
         * under gross margin as a percent does ("12,500" is 12.5), and under markup as any value that may pass 999
         * does: "1,500" has two readings and is refused naming both.
         */
        PricingMethod marginMethod = PricingMethod::GrossMargin;
        /** Why a value that reads cannot be kept as typed, said under the field; empty when it can. */
        std::function<QString(double)> refusal;
    };

    DecimalValueDialog(const Texts& texts, const QString& initialText, QWidget* parent);

    Outcome outcome() const { return _outcome; }
    /** The saved value; nothing after a removal, a cancel or a save of an empty field. */
    std::optional<double> value() const { return _value; }

Q_SIGNALS:
    /** The dialog closed with its outcome set. */
    void decided();

protected:
    void done(int result) override;

private:
    void save();
    void finish(Outcome outcome, std::optional<double> value);

    QLineEdit* _field;
    FieldErrorLabel* _error;
    PricingMethod _marginMethod;
    std::function<QString(double)> _refusal;
    Outcome _outcome = Outcome::Cancelled;
    std::optional<double> _value;
    bool _decided = false;
    bool _announced = false;
};

} // namespace korvel
