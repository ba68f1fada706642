#pragma once

#include <QPushButton>

class QLabel;

namespace korvel {

/**
 * One tab of the main window's top bar: its label and, in small bold type, its key hint. The selected
 * tab has the accent colour at 22 % behind it and its key hint in the accent colour. An icon-only tab
 * shows its symbol and carries its label as tooltip.
 */
class ShellTabButton : public QPushButton
{
    Q_OBJECT

public:
    ShellTabButton(const QString& label, const QString& keyHint, QWidget* parent = nullptr);
    /** An icon-only tab: @p symbol on the button, @p label as tooltip. */
    static ShellTabButton* iconOnly(const QString& symbol, const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    /** Draws the button again in the current accent colour. */
    void restyle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QString _label;
    QLabel* _text = nullptr;
    QLabel* _hint = nullptr;
    bool _selected = false;
};

} // namespace korvel
