#include "app/route_error_page.h"

#include "app/app_router.h"

#include <QLabel>
#include <QVBoxLayout>

RouteErrorPage::RouteErrorPage(const QString &failure, QWidget *parent)
    : QWidget(parent)
    , _label(new QLabel(this))
{
    setAutoFillBackground(true);
    // The failure names the location, which may come from a link: never markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setWordWrap(true);
    _label->setText(AppRouter::errorText(failure));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_label);
}

QString RouteErrorPage::text() const
{
    return _label->text();
}
