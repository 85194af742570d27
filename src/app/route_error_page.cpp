#include "app/route_error_page.h"

#include "app/app_router.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RouteErrorPage::RouteErrorPage(const QString &failure, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _nav(std::move(navigation))
    , _label(new QLabel(this))
    , _back(new QPushButton(this))
{
    setAutoFillBackground(true);
    // The failure names the location, which may come from a link: never markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setWordWrap(true);
    _label->setText(AppRouter::errorText(failure));
    _back->setObjectName(QStringLiteral("routeErrorBack"));
    _back->setText(QStringLiteral("返回首页"));
    connect(_back, &QPushButton::clicked, this, &RouteErrorPage::back);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(_label);
    layout->addWidget(_back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString RouteErrorPage::text() const
{
    return _label->text();
}

void RouteErrorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page is built before it is placed; only a shown page knows what lies beneath.
    _back->setText(canPop() ? QStringLiteral("返回") : QStringLiteral("返回首页"));
}

bool RouteErrorPage::canPop() const
{
    return _nav.canPop && _nav.canPop();
}

void RouteErrorPage::back()
{
    if (canPop()) {
        if (_nav.pop)
            _nav.pop({});
    } else if (_nav.go) {
        _nav.go(QStringLiteral("/"));
    }
}
