#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;

namespace korvel {

/**
 * Asks for numeric codes with hidden characters: one field for the restore code ("Continuar"), or the
 * three fields of a code change ("Guardar"). The first field has the focus; Enter accepts and Escape
 * is "Cancelar". codes() answers the trimmed texts.
 */
class RestoreCodeDialog : public QDialog
{
    Q_OBJECT

public:
    /** The restore code's question: "Clave numérica" and "Continuar". */
    static RestoreCodeDialog* askRestoreCode(QWidget* parent);
    /** The change: current code, new code and its confirmation, and "Guardar". */
    static RestoreCodeDialog* askCodeChange(QWidget* parent);

    QStringList codes() const;
    QLineEdit* field(int index) const { return _fields.value(index); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    RestoreCodeDialog(QWidget* parent, const QString& title, const QStringList& labels, const QString& help,
                      const QString& acceptText);

    QList<QLineEdit*> _fields;
};

} // namespace korvel
