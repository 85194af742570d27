/*
 * Runs the picture check as a small state machine around two detached coroutines.
 * _loadCaptchaImage() starts _fetch(), which stores the picture and its id; _confirm() passes that
 * id with the typed code to _verify(), which either closes the dialog and calls back or loads a
 * new picture. The dialog owns the loading state and picture text, and refresh() copies them into
 * CaptchaImageArea, which only draws and reports clicks. Both coroutines can resume after the
 * dialog has gone, so each checks a QPointer and stillShown() before touching members.
 */
#include "features/auth/widgets/captcha_dialog.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/snack_bar.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

CaptchaImageArea::CaptchaImageArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("captchaImage"));
    setFixedSize(90, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("点击换一张"));
}

// Safe to call repeatedly with the same value: the timer id doubles as the running flag, so at
// most one timer exists.
void CaptchaImageArea::setLoading(bool loading)
{
    _loading = loading;
    if (_loading && !_spinTimer)
        _spinTimer = startTimer(40);
    if (!_loading && _spinTimer) {
        killTimer(_spinTimer);
        _spinTimer = 0;
    }
    update();
}

void CaptchaImageArea::setImage(const QString &base64)
{
    // Dropping the old picture first means that empty or undecodable data leaves a null pixmap,
    // which paintEvent() shows as the refresh mark.
    _image = QPixmap();
    if (!base64.isEmpty())
        _image.loadFromData(QByteArray::fromBase64(base64.toLatin1()));
    update();
}

void CaptchaImageArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the area counts, so dragging off the picture before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CaptchaImageArea::timerEvent(QTimerEvent *)
{
    // 30 degrees every 40 ms makes a full turn in 480 ms.
    _angle = (_angle + 30) % 360;
    update();
}

void CaptchaImageArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DialogColors colors = DialogColors::of(this);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(clip, colors.field);
    const QPointF c = QRectF(rect()).center();
    if (_loading) {
        p.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        // The angle is negated because Qt measures arcs counter-clockwise, in sixteenths of a
        // degree; the spinner thus turns clockwise.
        p.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), -_angle * 16, 270 * 16);
        return;
    }
    if (_image.isNull()) {
        // The light theme's grey on either theme's field.
        p.setPen(QPen(AppThemes::lightTheme().dialog.subtle, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(c.x() - 8, c.y() - 8, 16, 16);
        // Starts at 60 degrees and runs 300 counter-clockwise, leaving the gap between 0 and 60
        // where the arrow head sits.
        p.drawArc(ring, 60 * 16, 300 * 16);
        // The arc's starting point on a radius of 8: cos 60 is 0.5 and sin 60 is 0.866, with y
        // subtracted because it grows downwards. Around the centre (45, 20) that gives about (49,
        // 13.1).
        const QPointF tip(ring.center().x() + 8 * 0.5, ring.center().y() - 8 * 0.866);
        p.drawLine(tip, tip + QPointF(-5, -2));
        p.drawLine(tip, tip + QPointF(1, 5));
        return;
    }
    p.setClipPath(clip);
    // The picture is stretched to the full area without keeping its proportions; the clip rounds
    // its corners.
    p.drawPixmap(rect(), _image);
}

CaptchaDialog::CaptchaDialog(OnVerified onVerified, QWidget *parent)
    : QWidget(parent)
    , _onVerified(std::move(onVerified))
{
    setObjectName(QStringLiteral("captchaDialog"));
    // Colours are read once from parent and written into the style sheets, so an open dialog keeps
    // the ones it was built with.
    const DialogColors colors = DialogColors::of(parent);
    dialog_style::fillCard(this, colors.card);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 20, 16);
    layout->setSpacing(18);
    QLabel *title = dialog_style::label(QStringLiteral("安全验证"), this, 18, true, colors.title);
    layout->addWidget(title);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _codeField = new QLineEdit(this);
    _codeField->setObjectName(QStringLiteral("captchaCode"));
    _codeField->setPlaceholderText(QStringLiteral("请输入图形验证码"));
    _codeField->setMinimumHeight(40);
    _codeField->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 0 10px;"
                                             " background: %2; color: %3; font-size: 15px; }")
                                  .arg(colors.divider.name(), colors.card.name(), colors.title.name()));
    connect(_codeField, &QLineEdit::returnPressed, this, &CaptchaDialog::_confirm);
    _imageArea = new CaptchaImageArea(this);
    connect(_imageArea, &CaptchaImageArea::clicked, this, &CaptchaDialog::_loadCaptchaImage);
    row->addWidget(_codeField, 1);
    row->addWidget(_imageArea);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = dialog_style::plainButton(QStringLiteral("取消"), this, colors.subtle);
    cancel->setObjectName(QStringLiteral("captchaCancel"));
    QPushButton *confirm = dialog_style::filledButton(QStringLiteral("确定"), this, colors.primary);
    confirm->setObjectName(QStringLiteral("captchaConfirm"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // _entry is null when the dialog was built directly instead of through open().
        if (_entry)
            _entry->close();
    });
    connect(confirm, &QPushButton::clicked, this, &CaptchaDialog::_confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    // Needs _imageArea to exist, so it comes last. The request starts before open() has an entry
    // to store, a state that stillShown() allows for.
    _loadCaptchaImage();
}

OverlayEntry *CaptchaDialog::open(QWidget *context, OnVerified onVerified)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *dialog = new CaptchaDialog(std::move(onVerified), layer);
    // The height is measured for the fixed width before showing, as showDialog() is given a
    // complete size.
    const int height = dialog_style::heightFor(dialog, kWidth);
    OverlayLayer::Options options;
    options.barrierDismissible = false;
    options.barrierLabel = QStringLiteral("安全验证");
    options.cornerRadius = 12;
    OverlayEntry *entry = layer->showDialog(dialog, QSize(kWidth, height), options);
    // The entry exists only after showDialog(), so both members are set here; from now on
    // stillShown() judges by the entry.
    dialog->_entry = entry;
    dialog->_placed = true;
    dialog->_codeField->setFocus(Qt::OtherFocusReason);
    return entry;
}

bool CaptchaDialog::stillShown() const
{
    // Before placement there is no entry yet, and a missing one must not read as closed.
    // Afterwards a null QPointer means the entry was destroyed.
    return _placed ? (_entry && !_entry->isClosed()) : true;
}

void CaptchaDialog::refresh()
{
    _imageArea->setLoading(_loading);
    _imageArea->setImage(_loading ? QString() : _image.value_or(QString()));
}

void CaptchaDialog::_loadCaptchaImage()
{
    // One fetch at a time: clicks on the picture during loading are ignored, so two replies cannot
    // compete.
    if (_loading)
        return;
    _loading = true;
    _image.reset();
    refresh();
    runDetached(_fetch(), QStringLiteral("captcha image"));
}

QCoro::Task<> CaptchaDialog::_fetch()
{
    // Must be taken before the first co_await, while this is certain to be alive.
    QPointer<CaptchaDialog> self(this);
    std::optional<QJsonObject> reply;
    bool failed = false;
    try {
        reply = co_await AuthApiService::getImgCaptcha();
    } catch (...) {
        // Only noted here; the message waits until the dialog is known to be still on screen.
        failed = true;
    }
    if (!self || !self->stillShown())
        co_return;
    // Has to be cleared before refresh(), which would otherwise keep the spinner and pass on an
    // empty picture.
    _loading = false;
    if (reply) {
        _captchaId = json::textOf(reply->value(QLatin1String("id")));
        _image = json::textOf(reply->value(QLatin1String("image")));
    }
    // A reply without a picture ends the spinner too, so the refresh mark can be tapped.
    refresh();
    if (failed)
        SnackBar::show(this, QStringLiteral("图形验证码获取失败，请重试"), 4000);
}

void CaptchaDialog::_confirm()
{
    const QString code = _codeField->text().trimmed();
    // Blank input is ignored without a message, as is confirming before any picture id has
    // arrived.
    if (code.isEmpty() || !_captchaId)
        return;
    runDetached(_verify(*_captchaId, code), QStringLiteral("captcha check"));
}

// The strings are taken by value because the coroutine outlives the locals of _confirm().
QCoro::Task<> CaptchaDialog::_verify(QString captchaId, QString code)
{
    QPointer<CaptchaDialog> self(this);
    bool right = false;
    try {
        right = co_await AuthApiService::verifyImgCaptcha(captchaId, code);
    } catch (...) {
        // The REST client has told the user; the dialog stays as it was.
        co_return;
    }
    if (!self || !self->stillShown())
        co_return;
    if (right) {
        // Closing may destroy the dialog and _onVerified with it, so the callback is copied into
        // the coroutine frame first. It can then run after the close without using any member.
        const OnVerified onVerified = _onVerified;
        if (_entry)
            _entry->close();
        if (onVerified)
            onVerified(captchaId, code);
        co_return;
    }
    SnackBar::show(this, QStringLiteral("图形验证码错误，请重新输入"), 1000);
    _codeField->clear();
    // After a wrong code the user gets an empty field and a new picture, and the next attempt uses
    // the id that arrives with it.
    _loadCaptchaImage();
}
