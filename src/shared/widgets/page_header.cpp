/*
 * Builds a page's top row: a back button, a centred title and an optional trailing widget. The
 * header is a child of the page, which therefore owns everything in it.
 */
#include "shared/widgets/page_header.h"

#include "core/theme/app_icon.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/responsive_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {
constexpr int kBackWidth = 40;
}

QWidget *pageHeader(QWidget *page, const QString &title, PageNavigation navigation, QWidget *trailing, int sideWidth,
                    QLabel **titleLabel)
{
    auto *header = new QWidget(page);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton(header);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAutoRaise(true);
    back->setFixedSize(kBackWidth, kBackWidth);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, page->palette().color(QPalette::WindowText)));
    QPointer<QWidget> owner(page);
    // The page's own pop handler takes precedence over the nearest navigator. It is captured by
    // value because the click comes long after this function has returned.
    QObject::connect(back, &QToolButton::clicked, header, [owner, navigation] {
        if (navigation.pop)
            navigation.pop(QVariant());
        else if (owner)
            ResponsiveUtil::pop(owner);
    });
    row->addWidget(back);
    // A trailing side wider than the chevron is matched on the left, so the title stays centred.
    if (sideWidth > kBackWidth)
        row->addSpacing(sideWidth - kBackWidth);
    auto *label = dialog_style::plainLabel(title, 17, true, header);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing);
    } else {
        // Balances the left side when nothing trails: a sideWidth of 72 reserves 40 + 32 on the
        // left and 72 here.
        row->addSpacing(sideWidth);
    }
    // The label still belongs to the header; the caller gets a pointer for later title changes.
    if (titleLabel)
        *titleLabel = label;
    return header;
}
