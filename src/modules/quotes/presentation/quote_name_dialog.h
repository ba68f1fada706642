#pragma once

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * "Identificador de la cotización / pedido": the customer's name or an order reference that identifies a
 * quote in the list. Both buttons and Enter hand over the trimmed text (possibly empty); Escape gives nothing.
 */
class QuoteNameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QuoteNameDialog(const QString& preset, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const QString& name);

private:
    void choose();

    QLineEdit* _name;
};

} // namespace korvel
