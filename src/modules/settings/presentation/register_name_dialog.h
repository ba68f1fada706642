#pragma once

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * "Nombre de esta caja": one field of at most 40 characters, pre-filled and focused. Enter in the field
 * saves like "Guardar"; "Cancelar" and Escape close without a result.
 */
class RegisterNameDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxLength = 40;

    RegisterNameDialog(const QString& currentName, QWidget* parent = nullptr);

    /** The text as typed (the caller trims it and keeps the old name for a blank one). */
    QString name() const;
    QLineEdit* field() const { return _field; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* _field;
};

} // namespace korvel
