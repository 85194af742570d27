/*
 * Pages through the user's notices in a painted list, with a spinner row at its end and a label
 * when there is nothing to show. Opening the page, F5 and scrolling near the end lead to
 * _loadMessages, which lets one request through at a time; _fetchPage awaits the reply and hands
 * it to _applyPage, which appends the items and moves _page and _hasMore on. State changes are
 * shown through _redraw, which gives _notices to the model and picks the stacked view.
 */
#include "features/discover/pages/my_zorvin_messages_page.h"

#include "core/common/debug_print.h"
#include "core/network/api_exception.h"
#include "features/discover/services/moments_api_service.h"
#include "features/discover/widgets/zorvin_notice_delegate.h"
#include "features/discover/widgets/zorvin_notice_list_model.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The spinner row's widget: the spinner centred below the gap.
class NoticeSpinnerRow final : public QWidget {
public:
    explicit NoticeSpinnerRow(QWidget *parent = nullptr)
        : QWidget(parent)
        , _spinner(new Spinner(Spinner::fitted(24), this))
    {
        setObjectName(QStringLiteral("zorvinNoticeSpinner"));
        // The row sits on top of the list's viewport, so mouse and wheel events have to fall
        // through to the list for scrolling to work there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize s = _spinner->sizeHint();
        // Half of the height left over goes above the spinner: a height of 40 and a hint of 24
        // would leave 8 below the gap.
        const int top = ZorvinNoticeDelegate::kGap + (ZorvinNoticeDelegate::kSpinnerHeight - s.height()) / 2;
        _spinner->setGeometry((width() - s.width()) / 2, top, s.width(), s.height());
    }

private:
    Spinner *_spinner;
};

} // namespace

MyZorvinMessagesPage::MyZorvinMessagesPage(PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _navigation(std::move(navigation))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("我的消息"), _navigation));

    _stack = new QStackedWidget(body);
    _model = new ZorvinNoticeListModel(this);
    _list = new QListView(_stack);
    _list->setObjectName(QStringLiteral("zorvinNoticeList"));
    list_row_painting::setUpPaintedList(_list);
    // Focus stays with the page, or keyPressEvent would not be the first to see F5.
    _list->setFocusPolicy(Qt::NoFocus);
    _delegate = new ZorvinNoticeDelegate(_list);
    _list->setItemDelegate(_delegate);
    _list->setModel(_model);
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MyZorvinMessagesPage::_onScroll);

    _empty = dialog_style::plainLabel(QStringLiteral("暂无通知消息"), 14, false, _stack);
    _empty->setObjectName(QStringLiteral("zorvinNoticeEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_list);
    _stack->addWidget(_empty);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // Comes last because it redraws at once, and _redraw uses the model, the list, the label and
    // the stack.
    _loadMessages();
}

MyZorvinMessagesPage::~MyZorvinMessagesPage() = default;

bool MyZorvinMessagesPage::isEmptyShown() const
{
    return _stack->currentWidget() == _empty;
}

QWidget *MyZorvinMessagesPage::spinnerView() const
{
    const int row = _model->spinnerRow();
    return row < 0 ? nullptr : _list->indexWidget(_model->index(row));
}

void MyZorvinMessagesPage::refresh()
{
    _loadMessages();
}

void MyZorvinMessagesPage::_loadMessages()
{
    // A failure leaves _hasMore alone, so a retry passes here; after the last page no request goes
    // out.
    if (_loading || !_hasMore || _actions.isBusy(Busy::page))
        return;
    _loading = true;
    // Drawn before the request starts, so the empty label gives way to the list while loading.
    _redraw();
    // Copied because _applyPage moves _page on while the coroutine still has to know which page it
    // fetched.
    const int page = _page;
    const std::function<void(ZorvinNoticePage)> apply =
        _actions.guard([this](ZorvinNoticePage result) { _applyPage(std::move(result)); });
    const auto done = [this] {
        // After a failure the page and has-more stay: the next try asks for the same page.
        _loading = false;
        _redraw();
    };
    _actions.run(
        Busy::page, [page, apply] { return _fetchPage(page, apply); }, {QString(), QStringLiteral("加载通知失败: ")},
        done, done);
}

QCoro::Task<> MyZorvinMessagesPage::_fetchPage(int page, std::function<void(ZorvinNoticePage)> apply)
{
    auto fetch = MomentsApiService::fetchMomentsNoticePage(page);
    const std::optional<QJsonObject> reply = co_await std::move(fetch);
    ZorvinNoticePage result = ZorvinNoticeItems::pageOf(reply);
    // The notices are stored before the service is told to clear its own, so a failed fetch, which
    // throws above, never reaches the clearing.
    apply(std::move(result));
    if (page != 1)
        co_return;
    // Once the first page is in, whether or not it held anything; a failure changes nothing shown.
    try {
        auto clear = MomentsApiService::clearMomentsNotice();
        co_await std::move(clear);
    } catch (const std::exception &e) {
        // Swallowed here: the notices are already shown, and a failed clearing is no loading error
        // for the user.
        debugPrint(QStringLiteral("⚠️ MyZorvinMessagesPage clear failed: ") + errorMessage(e));
    }
}

void MyZorvinMessagesPage::_applyPage(ZorvinNoticePage result)
{
    if (result.hasRecords) {
        _notices.append(result.items);
        ++_page;
        // With a total of 45 and 20 items a page, the list holds 20, 40 and then 45 items, and the
        // third page ends the paging.
        if (_notices.size() >= result.total)
            _hasMore = false;
    } else {
        // An answer without records ends the paging whatever total it gives; otherwise the same
        // page would be asked for again at the next scroll.
        _hasMore = false;
    }
    _redraw();
}

void MyZorvinMessagesPage::_redraw()
{
    _model->setNotices(_notices, _hasMore);
    const int spinner = _model->spinnerRow();
    // The view owns the widget once it is set; a spinner already in the row is kept, so a redraw
    // does not restart it.
    if (spinner >= 0 && !_list->indexWidget(_model->index(spinner)))
        _list->setIndexWidget(_model->index(spinner), new NoticeSpinnerRow);
    // The label needs both an empty list and no running load, so it also shows after a failed
    // first page.
    _stack->setCurrentWidget(_notices.isEmpty() && !_loading ? static_cast<QWidget *>(_empty) : _list);
}

void MyZorvinMessagesPage::_onScroll(int value)
{
    // Only a move of the scroll position asks for more, never a page landing by itself.
    if (value < _list->verticalScrollBar()->maximum() - kPagingDistance || _loading || !_hasMore)
        return;
    // Left to the next turn of the event loop, so the model does not change inside the scroll
    // bar's signal. Several moves may queue several calls; _loadMessages checks its conditions
    // again and drops the extra ones. With a maximum of 1000, a value of 800 is the first to ask.
    QTimer::singleShot(0, this, [this] { _loadMessages(); });
}

void MyZorvinMessagesPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        refresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void registerMyZorvinMessagesRoute(PageRegistry &registry, ProviderContainer &)
{
    registry.setPageFactory(QStringLiteral("/my_zorvin_messages"),
                            [](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
                                return new MyZorvinMessagesPage(navigation);
                            });
}
