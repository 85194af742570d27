/*
 * Lets the user pick one of the active memberships and spend its level on upgrading a group. The
 * constructor builds the frame and starts the load; its answer fills the option rows once and
 * preselects the first. From then on select changes the chosen level and _refresh brings the rows,
 * the busy bar and the empty text into line with it. confirm sends the level, and on success the
 * sheet asks to be closed before the opener's callback runs.
 */
#include "features/group/widgets/group_upgrade_sheet.h"

#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kGold(0xE6, 0xB4, 0x22);

// A membership row: its label and the round mark at the right.
class UpgradeOption final : public QWidget {
public:
    UpgradeOption(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _label(std::move(label))
        , _selected(selected)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setAccessibleName(_label);
        // Mirrors the state for lookups from outside; painting goes by _selected, so the two must
        // change together, as in setSelected.
        setProperty("selected", selected);
    }

    void setSelected(bool selected)
    {
        if (selected == _selected)
            return;
        _selected = selected;
        setProperty("selected", selected);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        // The mark is 20 wide with 4 of margin. In a row 300 wide it starts at 276 and the text
        // ends at 268, leaving a gap of 8.
        const int markX = width() - 20 - 4;
        p.drawText(QRect(4, 0, markX - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_label, Qt::ElideRight, markX - 12));
        const QRectF mark(markX, (height() - 20) / 2.0, 20, 20);
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kGold);
            p.drawEllipse(mark);
            AppIcon::paint(p, QStringLiteral("check"), mark.adjusted(3, 3, -3, -3), Qt::white);
        } else {
            p.setPen(QPen(themeExt(this).subTextColor, 1.5));
            p.setBrush(Qt::NoBrush);
            // Drawn 1 pixel inside the mark's square, so the 1.5 pixel outline is not cut off and
            // the ring does not look larger than the filled disc.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Counts only when the button is let go inside the row, so dragging away leaves the choice
        // as it was.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _label;
    bool _selected;
    std::function<void()> _onTap;
};

// All parameters are taken by value, so they live in the coroutine's frame and outlast the sheet
// and the lambda that started it. If the request throws, nothing after the await runs: no close,
// no success toast, no callback. close must be callable, while done may be empty.
QCoro::Task<> sendUpgrade(QString groupId, qint64 level, std::function<void()> close, std::function<void()> done)
{
    co_await GroupApiService::upgradeLevel(groupId, level);
    close();
    ToastUtil::show(QStringLiteral("群等级升级成功"));
    if (done)
        done();
}

} // namespace

GroupUpgradeSheet::GroupUpgradeSheet(QString groupId, std::function<void()> onUpgraded, QWidget *parent)
    : QWidget(parent)
    , _groupId(std::move(groupId))
    , _onUpgraded(std::move(onUpgraded))
{
    setObjectName(QStringLiteral("groupUpgradeSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 20);
    outer->setSpacing(12);

    auto *header = new QHBoxLayout;
    // Balances the 28 pixel close button on the other side, which keeps the title near the middle.
    header->addSpacing(28);
    auto *title = new QLabel(QStringLiteral("选择需要升级的等级"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("upgradeClose"));
    close->setIcon(AppIcon::icon(QStringLiteral("close"), 20, palette().color(QPalette::WindowText)));
    close->setAutoRaise(true);
    close->setFixedSize(28, 28);
    connect(close, &QToolButton::clicked, this, &GroupUpgradeSheet::closeRequested);
    header->addWidget(close);
    outer->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *body = new QVBoxLayout(holder);
    body->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    // Takes all the spare height, so a long list scrolls while the title and the confirm button
    // stay in view.
    outer->addWidget(scroll, 1);

    auto *confirmButton = new QPushButton(QStringLiteral("确认升级"), this);
    confirmButton->setObjectName(QStringLiteral("upgradeConfirm"));
    confirmButton->setFixedHeight(46);
    confirmButton->setCursor(Qt::PointingHandCursor);
    // The radius of 23 is half the fixed height of 46, which gives round ends; change both
    // together.
    confirmButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-radius: 23px; color: #5a3b00; font-weight: bold;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #f8e08e, stop:1 #e6b422); }"));
    connect(confirmButton, &QPushButton::clicked, this, &GroupUpgradeSheet::confirm);
    outer->addWidget(confirmButton);

    // Must come before the load, whose callbacks use the column, the busy bar and the empty label
    // made here.
    _build(body);
    _load();
}

// Identifies the choice by level, not by row. It stays open while an upgrade is being sent, which
// is why confirm works on its own copy of the level.
void GroupUpgradeSheet::select(qint64 level)
{
    if (_selected == level)
        return;
    _selected = level;
    _refresh();
}

void GroupUpgradeSheet::confirm()
{
    // A second click while the first request runs does nothing, nor does a click before the list
    // has arrived or with no level chosen, for which -1 stands.
    if (_loading || _selected == -1 || isSubmitting())
        return;
    const qint64 level = _selected;
    // The only part that touches the sheet, so it alone is wrapped by guard; the group id, the
    // level and the opener's callback are copied into the request.
    const std::function<void()> close = _actions.guard([this] { emit closeRequested(); });
    ToastUtil::show(QStringLiteral("正在提交群升级..."));
    // The success toast and the opener's reload follow the close even when the sheet is gone by the answer.
    _actions.run(
        Action::submit,
        [groupId = _groupId, level, close, done = _onUpgraded] { return sendUpgrade(groupId, level, close, done); },
        {QString(), QStringLiteral("升级失败: "), true});
}

// Called once, from the constructor. Both outcomes end the loading state and go through the same
// two steps; after a failure the list is still empty, so the sheet shows the empty text under the
// error.
void GroupUpgradeSheet::_load()
{
    _actions.run(
        Action::load, [] { return GroupApiService::activeMembers(); }, {QString(), QStringLiteral("获取等级失败: ")},
        [this](QList<QJsonObject> list) {
            _memberships = std::move(list);
            _loading = false;
            // Set before the rows are made, since each row takes its first mark from _selected. An
            // empty list leaves the selection untouched.
            if (!_memberships.isEmpty())
                _selected = GroupSettingsRules::upgradeLevelOf(_memberships.first());
            _addOptions();
            _refresh();
        },
        [this] {
            _loading = false;
            _addOptions();
            _refresh();
        });
}

// Sets up a column of busy bar, empty text and closing stretch. The option rows are added later,
// between the text and the stretch.
void GroupUpgradeSheet::_build(QVBoxLayout *body)
{
    auto *content = new QWidget(this);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto *busy = new QProgressBar(content);
    busy->setObjectName(QStringLiteral("upgradeLoading"));
    // Equal ends make the bar run without a percentage, as the length of the load is unknown.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedHeight(4);
    _busy = busy;
    _column->addWidget(_busy);
    _empty = new QLabel(QStringLiteral("暂无生效中的会员"), content);
    _empty->setObjectName(QStringLiteral("upgradeEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(80);
    // Hidden from the start, so the sheet does not claim there are no memberships while the answer
    // is still on its way.
    _empty->hide();
    _column->addWidget(_empty);
    _column->addStretch();
    body->addWidget(content);
}

// Appends without clearing, so a second call would double the rows. Row i must belong to
// _memberships[i], because _refresh pairs the two lists by index.
void GroupUpgradeSheet::_addOptions()
{
    // The rows go above the closing stretch.
    int at = _column->count() - 1;
    // With two memberships the column starts as bar, text, stretch, so at is 2: the first row goes
    // to 2, the divider to 3, the second row to 4, and the stretch moves to 5. The last row gets
    // no divider.
    for (int i = 0; i < _memberships.size(); ++i) {
        const qint64 level = GroupSettingsRules::upgradeLevelOf(_memberships[i]);
        QPointer<GroupUpgradeSheet> self(this);
        auto *row = new UpgradeOption(GroupSettingsRules::upgradeOptionLabel(_memberships[i]), level == _selected,
                                      [self, level] {
                                          if (self)
                                              self->select(level);
                                      },
                                      nullptr);
        row->setObjectName(QStringLiteral("upgradeOption"));
        // Inserting gives the row its parent, the column's widget, which then owns it; that is why
        // it could be created without one.
        _column->insertWidget(at++, row);
        _options.append(row);
        if (i + 1 < _memberships.size()) {
            auto *divider = new QFrame;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(themeOf(this).dividerColor.name()));
            _column->insertWidget(at++, divider);
        }
    }
}

// Safe to call before any row exists, as the loop then has nothing to do. The empty text waits for
// the end of the load. Rows are matched by level, so two memberships of the same level are both
// marked.
void GroupUpgradeSheet::_refresh()
{
    _busy->setVisible(_loading);
    _empty->setVisible(!_loading && _memberships.isEmpty());
    for (int i = 0; i < _options.size(); ++i)
        static_cast<UpgradeOption *>(_options.at(i))
            ->setSelected(GroupSettingsRules::upgradeLevelOf(_memberships.at(i)) == _selected);
}
