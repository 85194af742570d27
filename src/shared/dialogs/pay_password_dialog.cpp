/*
 * Collects a fixed-length numeric pay password on a sheet with its own keypad, and offers a
 * separate prompt that leads to setting one. Keypad clicks and keyboard input meet in _onKeyTap()
 * and _onBackspace(), which change _digits and then tell the cells how many dots to draw; the
 * cells never receive the digits themselves. The last digit starts a short timer, finish() closes
 * the entry with the string, and the coroutine in show() resumes with it. Any other way of closing
 * gives nullopt.
 */
#include "shared/dialogs/pay_password_dialog.h"

#include "core/common/clock.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/overlay_layer.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PayPasswordCells::PayPasswordCells(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("payPasswordCells"));
    setMinimumHeight(48);
}

// Counts outside the range are clamped, so paintEvent() can draw _filled dots without checking
// against the number of cells.
void PayPasswordCells::setFilled(int count)
{
    _filled = std::clamp(count, 0, kCells);
    update();
}

QSize PayPasswordCells::sizeHint() const
{
    return {kCells * 48, 48};
}

void PayPasswordCells::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DialogColors colors = DialogColors::of(this);
    // Cells are square, limited by the tighter dimension, and the row is centred. For six cells in
    // a 342 x 48 widget, cell is min(57, 48) = 48 and left is (342 - 288) / 2 = 27.
    const qreal cell = std::min(qreal(width()) / kCells, qreal(height()));
    const qreal left = (width() - cell * kCells) / 2.0;
    // The half-pixel shift puts the 1 px outline on pixel centres, and the size is one less so
    // that the right and bottom edges stay inside the widget.
    const QRectF frame(left + 0.5, (height() - cell) / 2.0 + 0.5, cell * kCells - 1, cell - 1);
    p.setPen(QPen(colors.divider, 1));
    p.setBrush(colors.field);
    p.drawRoundedRect(frame, 8, 8);
    for (int i = 1; i < kCells; ++i) {
        const qreal x = frame.left() + cell * i;
        p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colors.title);
    // Dot i sits in the middle of its cell: with 48 px cells the first is 24 px from the frame's
    // left edge and the second 72 px.
    for (int i = 0; i < _filled; ++i)
        p.drawEllipse(QPointF(frame.left() + cell * (i + 0.5), frame.center().y()), 6, 6);
}

PayPasswordDialog::PayPasswordDialog(QString amount, QWidget *parent)
    : QWidget(parent)
    , _amount(std::move(amount))
{
    setObjectName(QStringLiteral("payPasswordDialog"));
    // The dialog itself must hold the focus, because keyPressEvent() is where typed digits arrive.
    setFocusPolicy(Qt::StrongFocus);
    const DialogColors colors = DialogColors::of(parent);
    dialog_style::fillCard(this, colors.card);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 12);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    QPushButton *close = dialog_style::closeMark(this, colors.subtle);
    close->setObjectName(QStringLiteral("payClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        // The digits are dropped before closing, and close() carries no value, so show() returns
        // nullopt.
        wipe();
        if (_entry)
            _entry->close();
    });
    QLabel *title = dialog_style::label(QStringLiteral("请输入支付密码"), this, 17, true, colors.title);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(close);
    header->addWidget(title, 1);
    // Balances the close icon so the title sits in the middle.
    header->addSpacing(close->width());
    layout->addLayout(header);
    layout->addSpacing(8);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, colors.divider);
    divider->setPalette(dp);
    layout->addWidget(divider);
    layout->addSpacing(20);

    QLabel *amountLabel = dialog_style::label(_amount, this, 32, true, colors.title);
    amountLabel->setObjectName(QStringLiteral("payAmount"));
    amountLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(amountLabel);
    layout->addSpacing(20);

    _cells = new PayPasswordCells(this);
    auto *cellsRow = new QHBoxLayout;
    cellsRow->setContentsMargins(24, 0, 24, 0);
    cellsRow->addWidget(_cells);
    layout->addLayout(cellsRow);
    layout->addSpacing(24);

    auto *pad = new QGridLayout;
    pad->setContentsMargins(8, 0, 8, 0);
    pad->setSpacing(6);
    const QString keyStyle = QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                            " font-size: 22px; }")
                                 .arg(colors.title.name(), colors.field.name());
    for (int d = 0; d <= 9; ++d) {
        auto *key = new QPushButton(QString::number(d), this);
        key->setObjectName(QStringLiteral("payKey_%1").arg(d));
        key->setMinimumHeight(50);
        // Clicking a key must not take the focus from the dialog, or keyboard typing would stop
        // working after the first click.
        key->setFocusPolicy(Qt::NoFocus);
        key->setStyleSheet(keyStyle);
        const QChar digit(u'0' + d);
        connect(key, &QPushButton::clicked, this, [this, digit] { _onKeyTap(digit); });
        // 1 to 9 fill three rows of three: 5 gives row 4 / 3 = 1, column 4 % 3 = 1. Zero goes
        // alone into the middle of the fourth row, with backspace to its right.
        if (d == 0)
            pad->addWidget(key, 3, 1);
        else
            pad->addWidget(key, (d - 1) / 3, (d - 1) % 3);
    }
    auto *backspace = new QPushButton(this);
    backspace->setObjectName(QStringLiteral("payBackspace"));
    backspace->setIcon(AppIcon::icon(QStringLiteral("backspace"), 24, colors.title));
    backspace->setIconSize(QSize(24, 24));
    backspace->setMinimumHeight(50);
    backspace->setFocusPolicy(Qt::NoFocus);
    backspace->setToolTip(QStringLiteral("删除"));
    backspace->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(backspace, &QPushButton::clicked, this, &PayPasswordDialog::_onBackspace);
    pad->addWidget(backspace, 3, 2);
    for (int c = 0; c < 3; ++c)
        pad->setColumnStretch(c, 1);
    layout->addLayout(pad);
}

PayPasswordDialog::~PayPasswordDialog()
{
    // Child widgets are deleted by the QWidget destructor, which runs after this body, so wipe()
    // can still reach _cells here.
    wipe();
}

void PayPasswordDialog::wipe()
{
    _digits.fill(QChar(u'0'));
    _digits.clear();
    if (_cells)
        _cells->setFilled(0);
}

void PayPasswordDialog::_onKeyTap(QChar digit)
{
    // Further digits are ignored once the entry is full, so quick typing during the closing delay
    // can't lengthen the result.
    if (_digits.size() >= kLength || !digit.isDigit())
        return;
    _digits.append(digit);
    _cells->setFilled(int(_digits.size()));
    // _finishing is set before the timer starts, so at most one timer is started for a dialog. It
    // also makes _onBackspace() refuse to shorten the digits while finish() is pending.
    if (_digits.size() == kLength && !_finishing) {
        _finishing = true;
        // Long enough for the sixth dot to be seen.
        Clock::current().singleShot(std::chrono::milliseconds(kCloseDelayMs), this, [this]() { finish(); });
    }
}

void PayPasswordDialog::_onBackspace()
{
    if (_digits.isEmpty() || _finishing)
        return;
    _digits.chop(1);
    _cells->setFilled(int(_digits.size()));
}

void PayPasswordDialog::finish()
{
    // The sheet may have been closed by other means while the timer ran; in that case the earlier
    // outcome stands and no digits are delivered.
    if (!_entry || _entry->isClosed())
        return;
    // The copy has to come before wipe(), which empties _digits. QString detaches on write, so
    // result keeps its characters.
    const QString result = _digits;
    wipe();
    _entry->close(result);
}

void PayPasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // A desktop keyboard types into the keypad as well.
    const QString text = event->text();
    // The exact range check lets through ASCII digits only, a narrower test than isDigit() in
    // _onKeyTap(), which accepts other Unicode decimal digits too.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        _onKeyTap(text.at(0));
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        _onBackspace();
        return;
    }
    // Unhandled keys go to the base class, which ignores them so that they can travel on to the
    // parent.
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QString>> PayPasswordDialog::show(QWidget *context, QString amount)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    // Built inside the layer so it takes the window's palette; the sheet adopts it.
    auto *sheet = new PayPasswordDialog(std::move(amount), layer);
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("Dismiss");
    options.transitionMs = 250;
    // Polishing applies style and fonts first, so that the size hint read on the next line
    // reflects them.
    sheet->ensurePolished();
    sheet->_entry = layer->showSheet(sheet, sheet->sizeHint().height(), options);
    sheet->setFocus(Qt::OtherFocusReason);
    const QVariant result = co_await sheet->_entry->result();
    const QString digits = result.toString();
    // A close without a value turns into an empty string, so this one length check covers every
    // dismissal as well as a full entry.
    if (digits.size() != kLength)
        co_return std::nullopt;
    co_return digits;
}

// Returns as soon as the prompt is on screen; the rest happens in the button handlers. Without an
// overlay layer nothing is shown.
void showSetPayPasswordPrompt(QWidget *context)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return;
    const DialogColors colors = DialogColors::of(context);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("setPayPasswordPrompt"));
    dialog_style::fillCard(content, colors.card);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    QLabel *title = dialog_style::label(QStringLiteral("未设置支付密码"), content, 18, true, colors.title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel *text = dialog_style::label(QStringLiteral("为了您的资金安全，使用余额支付前请先设置6位数字支付密码。"),
                                       content, 14, false, colors.body);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    QPushButton *later = dialog_style::plainButton(QStringLiteral("稍后再说"), content, colors.subtle);
    later->setObjectName(QStringLiteral("promptLater"));
    QPushButton *go = dialog_style::filledButton(QStringLiteral("去设置"), content, colors.primary);
    go->setObjectName(QStringLiteral("promptGo"));
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addStretch(1);
    buttons->addWidget(go);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    constexpr int width = 300;
    // The message wraps, so the height is computed for this width after all rows are in the
    // layout.
    const int height = dialog_style::heightFor(content, width);
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("Dismiss");
    OverlayEntry *entry = layer->showDialog(content, QSize(width, height), options);
    QObject::connect(later, &QPushButton::clicked, entry, [entry] { entry->close(); });
    QObject::connect(go, &QPushButton::clicked, entry, [entry] {
        // The prompt is closed before the route is pushed, so the new page is not opened with the
        // prompt still active.
        entry->close();
        ToastUtil::navigatorKey().push(QStringLiteral("/set_pay_password"));
    });
}
