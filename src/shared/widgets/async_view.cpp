#include "shared/widgets/async_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** @p child in the middle of a page; a child without @p alignment takes the page's width. */
QWidget* centred(QWidget* child, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(child, 0, alignment);
    layout->addStretch();
    return page;
}

} // namespace

AsyncView::AsyncView(QWidget* content, QWidget* parent)
    : QStackedWidget(parent)
{
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("loadingProgressBar"));
    progress->setRange(0, 0); // busy indicator: the length of the work is unknown
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    _loading = centred(progress);
    addWidget(_loading);

    _error = new QLabel;
    _error->setObjectName(QStringLiteral("errorLabel"));
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignCenter);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Full width, so that a long message wraps onto more lines instead of being cut after its first.
    auto* errorPage = centred(_error, {});
    addWidget(errorPage);

    setContent(content);
    showLoading();
}

void AsyncView::setContent(QWidget* content)
{
    if (_content == content)
        return;
    if (_content != nullptr) {
        removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (_content != nullptr)
        addWidget(_content);
}

void AsyncView::showLoading()
{
    setCurrentWidget(_loading);
}

void AsyncView::showError(const QString& message)
{
    _error->setText(QStringLiteral("Error: ") + message);
    setCurrentWidget(_error->parentWidget());
}

void AsyncView::showContent()
{
    if (_content != nullptr)
        setCurrentWidget(_content);
}

bool AsyncView::isLoading() const
{
    return currentWidget() == _loading;
}

QString AsyncView::errorText() const
{
    return currentWidget() == _error->parentWidget() ? _error->text() : QString();
}

} // namespace korvel
