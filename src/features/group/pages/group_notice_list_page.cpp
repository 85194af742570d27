#include "features/group/pages/group_notice_list_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/signal_wait.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_edit_rules.h"
#include "features/group/models/group_notice_rules.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_notice_notifier.h"
#include "features/group/widgets/group_notice_list.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/modal_util.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/settings_form.h"
#include "shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

using dialog_style::plainLabel;

// A sheet row: title, note, and a switch that flips on every tap.
class NoticeSwitchRow final : public QWidget {
public:
    NoticeSwitchRow(QString title, QString note, QWidget *parent)
        : QWidget(parent)
        , _title(std::move(title))
        , _note(std::move(note))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(56);
    }
    [[nodiscard]] bool value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeExtension &ext = themeExt(this);
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 8, width() - 70, 22), Qt::AlignVCenter | Qt::AlignLeft, _title);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(ext.subTextColor);
        p.drawText(QRect(0, 30, width() - 70, 18), Qt::AlignVCenter | Qt::AlignLeft, _note);
        paintSettingsSwitch(p, QRectF(width() - 46, (height() - 26) / 2.0, 46, 26), _value, this);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _value = !_value;
            update();
        }
    }

private:
    QString _title;
    QString _note;
    bool _value = false;
};

} // namespace

GroupNoticeListPage::GroupNoticeListPage(ProviderContainer &ref, QString groupId, PageNavigation navigation,
                                         QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
{
    _publish = new QToolButton;
    _publish->setObjectName(QStringLiteral("noticePublish"));
    _publish->setAutoRaise(true);
    _publish->setFixedSize(40, 40);
    _publish->setToolTip(QStringLiteral("发布公告"));
    _publish->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _publish->setIcon(AppIcon::icon(QStringLiteral("add"), 24, palette().color(QPalette::WindowText)));
    _publish->setCursor(Qt::PointingHandCursor);
    connect(_publish, &QToolButton::clicked, this, &GroupNoticeListPage::showPublishSheet);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("群公告"), _nav, _publish));
    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _empty = new QWidget(_stack);
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch(1);
    auto *board = new QLabel(_empty);
    board->setAlignment(Qt::AlignCenter);
    board->setPixmap(AppIcon::icon(QStringLiteral("campaign"), 64, themeExt(this).subTextColor).pixmap(64, 64));
    emptyColumn->addWidget(board);
    auto *emptyText = plainLabel(QStringLiteral("暂无群公告"), 14, false, _empty);
    emptyText->setObjectName(QStringLiteral("noticeEmpty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(2);
    _model = new GroupNoticeModel(this);
    _list = new GroupNoticeView(_stack);
    _list->setObjectName(QStringLiteral("noticeList"));
    _list->setItemDelegate(new GroupNoticeDelegate(_list));
    _list->setModel(_model);
    connect(_list, &GroupNoticeView::menuRequested, this, [this](int row, QPoint anchor) {
        if (row < _notices.size())
            _showMenu(_notices.at(row), anchor);
    });
    _stack->addWidget(_spinner);
    _stack->addWidget(_empty);
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    AppScaffold::Options options;
    options.showTopBackground = true;
    auto *scaffold = new AppScaffold(body, nullptr, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    _actions.onBusyChanged([this](Busy, bool busy) {
        if (!busy)
            emit actionEnded();
    });
    _refresh();
    runDetached(loadData(), QStringLiteral("GroupNoticeListPage.load"));
}

GroupNoticeListPage::~GroupNoticeListPage()
{
    if (_sheet)
        _sheet->close();
}

OverlayEntry *GroupNoticeListPage::publishSheet() const
{
    return _sheet;
}

QCoro::Task<> GroupNoticeListPage::loadData()
{
    QPointer<GroupNoticeListPage> self(this);
    const QString g = _groupId;
    const QString me = [this] {
        const auto &user = signedInUserProvider(_ref).value();
        return user ? user->userId : QString();
    }();
    try {
        const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(g);
        const QString ownerId = group ? GroupSettingsRules::ownerIdOf(*group) : QString();
        const bool owner = !ownerId.isEmpty() && ownerId == me;
        QList<GroupMemberEntity> local;
        if (!me.isEmpty())
            local = co_await AppDatabase::instance().getGroupMembers(me, g);
        const bool manager = GroupNoticeRules::isManager(local, me, owner);
        const QJsonArray list = co_await GroupApiService::getNoticeList(g);
        if (self) {
            _notices = GroupNoticeRules::pinnedFirst(list);
            _owner = owner;
            _manager = manager;
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [_loadData] error loading notices: %1 ======").arg(errorMessage(e)));
    }
    if (!self)
        co_return;
    _loading = false;
    ++_finishedLoads;
    _refresh();
}

void GroupNoticeListPage::_refresh()
{
    const bool manage = _owner || _manager;
    _publish->setVisible(manage);
    _model->setNotices(_notices, manage);
    if (_loading)
        _stack->setCurrentWidget(_spinner);
    else
        _stack->setCurrentWidget(_notices.isEmpty() ? _empty : static_cast<QWidget *>(_list));
}

void GroupNoticeListPage::_showMenu(const QJsonObject &notice, QPoint anchor)
{
    auto *menu = new AppMenu(44, 22, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool pinned = GroupNoticeRules::isPinned(notice);
    const QColor ink = palette().color(QPalette::WindowText);
    QAction *pin = menu->addEntry(AppIcon::icon(QStringLiteral("push_pin"), 20, ink),
                                  pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶公告"));
    QAction *remove = menu->addEntry(AppIcon::icon(QStringLiteral("delete_outline"), 20, AppMenu::destructiveColor()),
                                     QStringLiteral("删除公告"), true);
    QPointer<GroupNoticeListPage> self(this);
    connect(pin, &QAction::triggered, this, [self, notice] {
        if (self)
            self->toggleTopNotice(notice);
    });
    connect(remove, &QAction::triggered, this, [self, notice] {
        if (self)
            self->deleteNotice(notice);
    });
    menu->popupInside(window(), anchor);
}

void GroupNoticeListPage::_afterChange()
{
    GroupNoticeNotifier::instance().notifyNoticesChanged(_groupId);
    runDetached(loadData(), QStringLiteral("GroupNoticeListPage.reload"));
}

void GroupNoticeListPage::toggleTopNotice(const QJsonObject &notice)
{
    const bool top = !GroupNoticeRules::isPinned(notice);
    // The toasts outlive the page, as the change does.
    _actions.run(
        Busy::action,
        [g = _groupId, top, id = notice.value(QLatin1String("id"))] { return GroupApiService::setTopNotice(g, top, id); },
        {top ? QStringLiteral("已将该公告设为置顶") : QStringLiteral("已取消置顶"), QStringLiteral("操作失败: "), true},
        [this] { _afterChange(); });
}

void GroupNoticeListPage::deleteNotice(const QJsonObject &notice)
{
    if (PageActions<Busy>::Hold held = _actions.hold(Busy::action))
        runDetached(_delete(std::move(held), notice), QStringLiteral("GroupNoticeListPage.delete"));
}

QCoro::Task<> GroupNoticeListPage::_delete(PageActions<Busy>::Hold held, QJsonObject notice)
{
    const std::optional<bool> yes =
        co_await ModalUtil::showConfirmDialog(this, QStringLiteral("删除公告"),
                                              QStringLiteral("确定要删除这条群公告吗？删除后不可恢复。"),
                                              QStringLiteral("删除"), QStringLiteral("取消"), true);
    if (!held.pageAlive() || !yes || !*yes)
        co_return;
    _actions.run(
        std::move(held),
        [g = _groupId, id = notice.value(QLatin1String("id"))] { return GroupApiService::deleteNotice(g, id); },
        {QStringLiteral("已删除该公告"), QStringLiteral("删除失败: "), true}, [this] { _afterChange(); });
}

void GroupNoticeListPage::showPublishSheet()
{
    if (_sheet || !(_owner || _manager))
        return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("noticeSheet"));
    sheet->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(plainLabel(QStringLiteral("发布群公告"), 17, true, sheet), 1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("noticeSheetClose"));
    close->setAutoRaise(true);
    close->setFixedSize(32, 32);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    close->setIcon(AppIcon::icon(QStringLiteral("close"), 20, palette().color(QPalette::WindowText)));
    head->addWidget(close);
    column->addLayout(head);

    auto *field = new QPlainTextEdit(sheet);
    field->setObjectName(QStringLiteral("noticeField"));
    field->setPlaceholderText(QStringLiteral("请输入群公告内容..."));
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * 5 + 16);
    column->addWidget(field);
    auto *counter = plainLabel(QStringLiteral("0/%1").arg(kMaxContentLength), 12, false, sheet);
    counter->setObjectName(QStringLiteral("noticeCounter"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Counted as the user sees characters: an emoji is one, and none is ever cut in half.
    connect(field, &QPlainTextEdit::textChanged, sheet, [field, counter] {
        QString text = field->toPlainText();
        if (GroupEditRules::perceivedLength(text) > kMaxContentLength) {
            text = GroupEditRules::capPerceived(text, kMaxContentLength);
            const QSignalBlocker block(field);
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        }
        counter->setText(
            QStringLiteral("%1/%2").arg(GroupEditRules::perceivedLength(text)).arg(kMaxContentLength));
    });

    auto *top = new NoticeSwitchRow(QStringLiteral("立即置顶该公告"), QStringLiteral("同一群内最多一条置顶公告"), sheet);
    top->setObjectName(QStringLiteral("noticeTop"));
    column->addWidget(top);
    auto *divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    auto *atAll = new NoticeSwitchRow(QStringLiteral("@所有人"), QStringLiteral("发布时提醒群内全员关注"), sheet);
    atAll->setObjectName(QStringLiteral("noticeAtAll"));
    column->addWidget(atAll);

    auto *send = new QPushButton(QStringLiteral("发布公告"), sheet);
    send->setObjectName(QStringLiteral("发布公告"));
    send->setFixedHeight(48);
    send->setCursor(Qt::PointingHandCursor);
    send->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; color: white; font-size: 16px;"
                                       " background: %1; }")
                            .arg(themeExt(this).primaryColor.name()));
    column->addWidget(send);

    OverlayEntry::Options options;
    options.cornerRadius = 20;
    _sheet = OverlayLayer::of(this)->showSheet(sheet, column->sizeHint().height() + 20, options);
    QPointer<OverlayEntry> entry = _sheet;
    connect(close, &QToolButton::clicked, sheet, [entry] {
        if (entry)
            entry->close();
    });
    QPointer<GroupNoticeListPage> self(this);
    connect(send, &QPushButton::clicked, sheet, [self, entry, field, top, atAll, send] {
        const QString content = field->toPlainText().trimmed();
        if (content.isEmpty()) {
            ToastUtil::show(QStringLiteral("公告内容不能为空"));
            return;
        }
        if (self)
            runDetached(self->_publishFromSheet(entry, send, content, atAll->value(), top->value()),
                        QStringLiteral("GroupNoticeListPage.publish"));
    });
}

QCoro::Task<> GroupNoticeListPage::_publishFromSheet(QPointer<OverlayEntry> sheet, QPointer<QPushButton> send,
                                                     QString content, bool isAtAll, bool isTop)
{
    QPointer<GroupNoticeListPage> self(this);
    send->setEnabled(false);
    while (_actions.isBusy(Busy::action)) {
        send->setText(QStringLiteral("等待上一操作完成..."));
        co_await waitForSignal(this, &GroupNoticeListPage::actionEnded);
        // A sheet closed while it waited sends nothing.
        if (!self || !sheet || !send)
            co_return;
    }
    send->setText(QStringLiteral("发布中..."));
    _actions.run(
        Busy::action,
        [content, g = _groupId, isAtAll, isTop] { return GroupApiService::publishNotice(content, g, isAtAll, isTop); },
        {QStringLiteral("发布成功"), QStringLiteral("发布失败: "), true},
        [this, sheet] {
            if (sheet)
                sheet->close();
            _afterChange();
        },
        // The sheet and its text stay for another try.
        [send] {
            if (send) {
                send->setEnabled(true);
                send->setText(QStringLiteral("发布公告"));
            }
        });
}
