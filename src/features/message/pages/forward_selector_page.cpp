#include "features/message/pages/forward_selector_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/widgets/forward_target_delegate.h"
#include "features/message/widgets/forward_target_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

using forward_targets::Target;

namespace {

constexpr int kDialogMaxWidth = 420;
constexpr int kPreviewLines = 3;

// The text in at most `lines` lines of `width`, the last one cut with an ellipsis.
QString elidedLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            out += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out += part;
        if (i < lines - 1 && line.textStart() + line.textLength() < text.size() && !part.endsWith(u'\n'))
            out += u'\n';
    }
    layout.endLayout();
    return out;
}

} // namespace

ForwardSelectorPage::ForwardSelectorPage(ProviderContainer &ref, ForwardRequest request, PageNavigation navigation,
                                         QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _request(std::move(request))
    , _nav(std::move(navigation))
{
    setObjectName(QStringLiteral("ForwardSelectorPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("forwardSelectorAction"));
    _action->setFlat(true);
    _action->setCursor(Qt::PointingHandCursor);
    connect(_action, &QPushButton::clicked, this, &ForwardSelectorPage::_onAction);
    column->addWidget(pageHeader(this, forward_targets::title(_request), _nav, _action, 40, &_title));

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("forwardSelectorSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索"));
    _search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(0x99, 0x99, 0x99)), QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 18px; padding: 8px 12px; }"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 8);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    connect(_search, &QLineEdit::textChanged, this, &ForwardSelectorPage::_onSearchChanged);

    _body = new QStackedWidget(this);
    auto *spinnerBox = new QWidget(_body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new Spinner(28, spinnerBox), 0, Qt::AlignCenter);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("forwardSelectorList"));
    _model = new ForwardTargetModel(this);
    _delegate = new ForwardTargetDelegate(this);
    _list->setModel(_model);
    ForwardTargetDelegate::setUpView(_list, _delegate);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { tapRow(index.row()); });
    _body->addWidget(spinnerBox);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    _refresh();
    runDetached(_loadData(), QStringLiteral("ForwardSelectorPage.load"));
}

QString ForwardSelectorPage::titleText() const
{
    return _title->text();
}

QString ForwardSelectorPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

void ForwardSelectorPage::_refresh()
{
    const forward_targets::Counts counts = forward_targets::countsOf(_selected, _all);
    const bool sendButton = _multiSelect && !_selected.isEmpty();
    _action->setText(forward_targets::buttonText(_multiSelect, counts, !_selected.isEmpty()));
    const AppTheme &theme = themeOf(this);
    _action->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 8px;"
                                          " font-size: %1px; color: %2; } QPushButton:disabled { color: %3; }")
                               .arg(sendButton ? 13 : 15)
                               .arg((sendButton ? theme.primaryColor : theme.largeBodyColor).name(),
                                    theme.ext.subTextColor.name()));
    // The counts make the text long; the header gives the button what it needs.
    _action->ensurePolished();
    _action->setMinimumWidth(_action->sizeHint().width());
    _action->setEnabled(!_sending);
    _model->setSelection(_multiSelect, _selected);
    _body->setCurrentIndex(_loading || _sending ? 0 : 1);
}

QCoro::Task<> ForwardSelectorPage::_loadData()
{
    QPointer<ForwardSelectorPage> self(this);
    const QString me = _me();
    if (me.isEmpty())
        co_return;
    AppDatabase &db = AppDatabase::instance();
    QList<SessionEntity> sessions;
    QList<FriendEntity> friends;
    QList<GroupSummaryEntity> groups;
    try {
        sessions = co_await db.getAllSessions(me);
        friends = co_await db.getAllFriends(me);
        groups = co_await db.getAllGroups(me);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ForwardSelectorPage] loading the targets failed: ") + errorMessage(e)
                   + QStringLiteral(" ======"));
    }
    if (!self)
        co_return;
    _all = forward_targets::buildList(sessions, friends, groups, me);
    _searchState.reset();
    _loading = false;
    _onSearchChanged();
    for (const FriendEntity &f : std::as_const(friends)) {
        if (f.friendId.isEmpty() || UserAvatarFrameHelper::getAccessory(f.friendId))
            continue;
        const QString friendId = f.friendId;
        runDetached([](QPointer<ForwardSelectorPage> page, QString account, QString id) -> QCoro::Task<> {
            const std::optional<QString> frame = co_await UserAvatarFrameHelper::fetchAndCacheAccessory(account, id);
            if (frame && page)
                page->_list->viewport()->update();
        }(self, me, friendId),
                    QStringLiteral("ForwardSelectorPage.frame"));
    }
}

void ForwardSelectorPage::_onSearchChanged()
{
    QList<Target> shown;
    const QList<int> found = _searchState.update(_all, _search->text());
    shown.reserve(found.size());
    for (const int i : found)
        shown << _all.at(i);
    _model->setRows(shown);
    _refresh();
}

void ForwardSelectorPage::tapRow(int row)
{
    if (_sending || row < 0 || row >= _model->rowCount())
        return;
    const Target target = _model->rowAt(row);
    if (_multiSelect)
        _onToggleSelection(target.key);
    else
        runDetached(_sendToSingle(target), QStringLiteral("ForwardSelectorPage.single"));
}

void ForwardSelectorPage::_onToggleSelection(const QString &key)
{
    if (const std::optional<QString> refused = forward_targets::toggle(_selected, key, _all))
        ToastUtil::show(*refused);
    _refresh();
}

void ForwardSelectorPage::_onAction()
{
    if (_sending)
        return;
    if (!_multiSelect) {
        _multiSelect = true;
    } else if (_selected.isEmpty()) {
        _multiSelect = false;
    } else {
        _onConfirmBatch();
        return;
    }
    _refresh();
}

void ForwardSelectorPage::_onConfirmBatch()
{
    if (_selected.isEmpty())
        return;
    if (const std::optional<QString> refused = forward_targets::batchRefusal(_selected, _all)) {
        ToastUtil::show(*refused);
        return;
    }
    runDetached(_forward(_selected), QStringLiteral("ForwardSelectorPage.batch"));
}

QWidget *ForwardSelectorPage::_confirmBody(const Target &target) const
{
    const DialogColors colors = DialogColors::of(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *who = new QHBoxLayout;
    who->setSpacing(10);
    who->addWidget(new OrvaneAvatar(target.avatar, QString(), 36, target.name, target.isGroup, body));
    auto *name = dialog_style::label(target.name, body, 15, true, colors.title);
    name->setObjectName(QStringLiteral("forwardConfirmName"));
    who->addWidget(name, 1);
    column->addLayout(who);

    const forward_targets::Preview preview = forward_targets::previewOf(_request);
    auto *box = new QWidget(body);
    box->setObjectName(QStringLiteral("forwardConfirmPreview"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#forwardConfirmPreview { background: %1; border-radius: 8px; }")
                           .arg(colors.field.name()));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    boxRow->setSpacing(10);
    if (preview.card) {
        if (!preview.avatar.isEmpty())
            boxRow->addWidget(new OrvaneAvatar(preview.avatar, QString(), 40, preview.line, false, box), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        QLabel *line = dialog_style::label(preview.line, box, 14, true, colors.title);
        line->setObjectName(QStringLiteral("forwardPreviewLine"));
        lines->addWidget(line);
        if (!preview.subtitle.isEmpty()) {
            QLabel *sub = dialog_style::label(preview.subtitle, box, 12, false, colors.subtle);
            lines->addWidget(sub);
        }
        boxRow->addLayout(lines, 1);
    } else {
        QLabel *line = dialog_style::label(QString(), box, 14, false, colors.body);
        line->setObjectName(QStringLiteral("forwardPreviewLine"));
        const int width = std::min(kDialogMaxWidth, window()->width() - 32) - 24 - 36 - 24;
        line->setText(elidedLines(preview.line, line->font(), std::max(80, width), kPreviewLines));
        line->setToolTip(preview.line);
        boxRow->addWidget(line, 1);
    }
    column->addWidget(box);
    return body;
}

QCoro::Task<> ForwardSelectorPage::_sendToSingle(Target target)
{
    QPointer<ForwardSelectorPage> self(this);
    const int width = std::min(kDialogMaxWidth, std::max(280, window()->width() - 32));
    const std::optional<bool> send = co_await ModalUtil::showContentDialog(this, QStringLiteral("发送给："),
                                                                           _confirmBody(target), QStringLiteral("发送"),
                                                                           QStringLiteral("取消"), width);
    if (!self || !send || !*send || _sending)
        co_return;
    const QStringList keys{target.key};
    co_await _forward(keys);
}

QCoro::Task<> ForwardSelectorPage::_forward(QStringList keys)
{
    QPointer<ForwardSelectorPage> self(this);
    if (_sending)
        co_return;
    _sending = true;
    _refresh();
    const QString me = _me();
    const ForwardRequest request = _request;
    // The run goes on when the picker closes meanwhile: it stores and toasts, touching no page.
    const QList<SendTarget> targets = co_await ForwardService::buildTargets(keys, me);
    const bool close = co_await ForwardService::executeForward(request, targets, me);
    if (!self)
        co_return;
    _sending = false;
    _refresh();
    if (!close)
        co_return;
    if (_nav.pop)
        _nav.pop(QVariant());
    else
        ResponsiveUtil::pop(this);
}

void registerForwardSelectorRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/forward_selector"),
                            [&ref](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                ForwardRequest r;
                                for (const QVariant &item : args.value(QStringLiteral("messages")).toList())
                                    if (item.typeId() == QMetaType::QVariantMap)
                                        r.messages << forward_targets::messageFromItem(item.toMap());
                                r.sourceSessionId = args.value(QStringLiteral("sourceSessionId")).toString();
                                r.isGroupSource = args.value(QStringLiteral("isGroupSource")).toBool();
                                r.forwardType =
                                    forward_targets::forwardTypeOf(args.value(QStringLiteral("forwardType")).toString());
                                const auto optional = [&args](const char *key) -> std::optional<QString> {
                                    const QString k = QString::fromLatin1(key);
                                    return args.contains(k) ? std::optional<QString>(args.value(k).toString())
                                                            : std::nullopt;
                                };
                                r.cardUserId = optional("cardUserId");
                                r.cardUserName = optional("cardUserName");
                                r.cardUserAvatar = optional("cardUserAvatar");
                                return new ForwardSelectorPage(ref, std::move(r), navigation);
                            });
}
