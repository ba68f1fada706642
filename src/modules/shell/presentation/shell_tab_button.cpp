#include "modules/shell/presentation/shell_tab_button.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace korvel {

namespace {

QString rgba(const QColor& colour, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

QLabel* passiveLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Clicks on the text press the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ShellTabButton::ShellTabButton(const QString& label, const QString& keyHint, QWidget* parent)
    : QPushButton(parent)
    , _label(label)
{
    setObjectName(QStringLiteral("shellTabButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->setSpacing(6);
    _text = passiveLabel(label, this);
    layout->addWidget(_text);
    if (!keyHint.isEmpty()) {
        _hint = passiveLabel(keyHint, this);
        QFont small = _hint->font();
        small.setBold(true);
        small.setPointSizeF(small.pointSizeF() * 0.8);
        _hint->setFont(small);
        layout->addWidget(_hint);
        // The hint is small: the tooltip says the key in full, beside the tab's name.
        setToolTip(label + QStringLiteral(" (") + keyHint + QLatin1Char(')'));
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    restyle();
}

ShellTabButton* ShellTabButton::iconOnly(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new ShellTabButton(symbol, QString(), parent);
    button->_label = label;
    button->setToolTip(label);
    button->setAccessibleName(label);
    QFont large = button->_text->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    button->_text->setFont(large);
    return button;
}

QSize ShellTabButton::sizeHint() const
{
    // The size of the label and key hint it lays out, not of a text of its own.
    return layout()->sizeHint().expandedTo(QSize(0, 40));
}

QSize ShellTabButton::minimumSizeHint() const
{
    return sizeHint();
}

void ShellTabButton::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    restyle();
}

void ShellTabButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void ShellTabButton::restyle()
{
    // The application's colours: the button's own palette is changed by its style sheet.
    const QPalette colours = QApplication::palette();
    const QColor accent = colours.color(QPalette::Highlight);
    QColor text = colours.color(QPalette::WindowText);
    if (!isEnabled())
        text.setAlphaF(0.4);
    const QString background = _selected ? rgba(accent, 0.22) : QStringLiteral("transparent");
    // The button's own sheet, over the application's raised-button look: a flat tab.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; min-height: 40px;"
                                 " padding: 0px; }")
                      .arg(background));
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(text, text.alphaF())));
    if (_hint) {
        _hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(_selected ? accent.name() : rgba(text, text.alphaF())));
    }
}

} // namespace korvel
