/*
 * Builds a header row of fixed height from a back button, a stretching title and a control or
 * spacer on the right. The header is a child of page, but the caller still has to place it in a
 * layout.
 */
#include "features/group/widgets/group_page_header.h"

#include "core/theme/app_icon.h"
#include "shared/navigation/responsive_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {
// Used for the back button and the spacer alike, so the title between them is centred in the
// header.
constexpr int kSideWidth = 40;
}

QWidget *groupPageHeader(QWidget *page, const QString &title, PageNavigation navigation, QWidget *trailing,
                         QLabel **titleLabel)
{
    auto *header = new QWidget(page);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton(header);
    back->setObjectName(QStringLiteral("groupPageBack"));
    back->setAutoRaise(true);
    back->setFixedSize(kSideWidth, kSideWidth);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, page->palette().color(QPalette::WindowText)));
    // The handler keeps its own copy of navigation and a guarded pointer, which turns null if the
    // page is destroyed.
    QPointer<QWidget> owner(page);
    QObject::connect(back, &QToolButton::clicked, header, [owner, navigation] {
        if (navigation.pop)
            navigation.pop(QVariant());
        else if (owner)
            ResponsiveUtil::pop(owner);
    });
    row->addWidget(back);
    auto *label = new QLabel(title, header);
    // Titles containing markup are shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(17);
    f.setBold(true);
    label->setFont(f);
    row->addWidget(label, 1);
    if (trailing) {
        // The header takes ownership of the control.
        trailing->setParent(header);
        row->addWidget(trailing);
    } else {
        auto *space = new QWidget(header);
        space->setFixedSize(kSideWidth, kSideWidth);
        row->addWidget(space);
    }
    if (titleLabel)
        *titleLabel = label;
    return header;
}
