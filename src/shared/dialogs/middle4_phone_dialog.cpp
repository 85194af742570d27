/*
 * Rebuilds a full phone number from a masked one plus four typed digits, then hands it to a
 * callback. show() builds the card inside the overlay layer of the context, stores the layer's
 * entry in the dialog and waits until that entry closes. Cancel closes the entry and leaves the
 * callback alone; the confirm button and Enter both go through _onConfirm(), which closes first
 * and reports afterwards. The same two slicing functions feed the labels and the final number, so
 * what is shown and what is reported agree.
 */
#include "shared/dialogs/middle4_phone_dialog.h"

#include "core/common/toast_util.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
constexpr int kMaskedLength = 11;
}

// For "138****5678" this gives "138". With 10 characters or fewer the mask positions can't be
// relied on, so nothing is shown and the result is just the four typed digits.
QString Middle4PhoneDialog::visiblePrefix(const QString &maskedPhone)
{
    return maskedPhone.size() < kMaskedLength ? QString() : maskedPhone.left(3);
}

// Everything from index 7 on: "138****5678" gives "5678", and a 12-character input would keep five
// characters. The length test must match the one in visiblePrefix(), so that both parts appear or
// neither does.
QString Middle4PhoneDialog::visibleSuffix(const QString &maskedPhone)
{
    return maskedPhone.size() < kMaskedLength ? QString() : maskedPhone.mid(7);
}

Middle4PhoneDialog::Middle4PhoneDialog(QString maskedPhone, OnCompleted onCompleted, QWidget *parent)
    : QWidget(parent)
    , _maskedPhone(std::move(maskedPhone))
    , _onCompleted(std::move(onCompleted))
{
    setObjectName(QStringLiteral("middle4PhoneDialog"));
    const DialogColors colors = DialogColors::of(parent);
    dialog_style::fillCard(this, colors.card);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);

    QLabel *title = dialog_style::label(QStringLiteral("安全验证"), this, 18, true, colors.title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel *text = dialog_style::label(QStringLiteral("为了您的账号安全，请补充原手机号中间四位以获取验证码"), this, 14,
                                       false, colors.body);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    QLabel *prefix = dialog_style::label(visiblePrefix(_maskedPhone), this, 22, true, colors.title);
    prefix->setObjectName(QStringLiteral("phonePrefix"));
    QLabel *suffix = dialog_style::label(visibleSuffix(_maskedPhone), this, 22, true, colors.title);
    suffix->setObjectName(QStringLiteral("phoneSuffix"));
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("phoneMiddle"));
    _field->setMaxLength(4);
    // QLineEdit emits returnPressed only while its validator accepts the text. Allowing zero to
    // four digits keeps a short entry acceptable, so Enter still reaches _onConfirm() and the user
    // gets the toast instead of silence.
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), _field));
    _field->setAlignment(Qt::AlignCenter);
    _field->setPlaceholderText(QStringLiteral("****"));
    _field->setInputMethodHints(Qt::ImhDigitsOnly);
    _field->setFixedWidth(84);
    _field->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 2px solid %1; background: transparent;"
                                         " color: %2; font-size: 22px; font-weight: bold; }")
                              .arg(colors.primary.name(), colors.title.name()));
    connect(_field, &QLineEdit::returnPressed, this, &Middle4PhoneDialog::_onConfirm);
    row->addStretch(1);
    row->addWidget(prefix);
    row->addWidget(_field);
    row->addWidget(suffix);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(6);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *cancel = dialog_style::plainButton(QStringLiteral("取消"), this, colors.body, colors.field);
    cancel->setObjectName(QStringLiteral("phoneCancel"));
    QPushButton *confirm = dialog_style::filledButton(QStringLiteral("获取验证码"), this, colors.primary);
    confirm->setObjectName(QStringLiteral("phoneConfirm"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_entry)
            _entry->close();
    });
    connect(confirm, &QPushButton::clicked, this, &Middle4PhoneDialog::_onConfirm);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    layout->addLayout(buttons);
}

void Middle4PhoneDialog::_onConfirm()
{
    const QString digits = _field->text().trimmed();
    // A short entry leaves the dialog open with its text intact, so the user can go on typing.
    if (digits.size() != 4) {
        ToastUtil::show(QStringLiteral("请补充完整的手机号中间四位"));
        return;
    }
    // The parts the user sees around the field, so a short masked number yields
    // exactly what was on screen.
    const QString phone = visiblePrefix(_maskedPhone) + digits + visibleSuffix(_maskedPhone);
    // Copied to a local, as phone is, so that nothing after close() reads a member; the callback
    // then runs even if closing destroys the dialog.
    const OnCompleted onCompleted = _onCompleted;
    if (_entry)
        _entry->close();
    if (onCompleted)
        onCompleted(phone);
}

QCoro::Task<> Middle4PhoneDialog::show(QWidget *context, QString maskedPhone, OnCompleted onCompleted)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    // Without a layer the task finishes at once and the callback is not called.
    if (!layer)
        co_return;
    auto *dialog = new Middle4PhoneDialog(std::move(maskedPhone), std::move(onCompleted), layer);
    // The explanation wraps, so the height has to be worked out for the fixed width before the
    // card is shown.
    const int height = dialog_style::heightFor(dialog, kWidth);
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("Dismiss");
    options.cornerRadius = 16;
    OverlayEntry *entry = layer->showDialog(dialog, QSize(kWidth, height), options);
    // The buttons reach the entry through this member; while it is null they close nothing.
    dialog->_entry = entry;
    dialog->_field->setFocus(Qt::OtherFocusReason);
    co_await entry->result();
}
