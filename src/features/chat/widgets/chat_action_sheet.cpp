/*
 * Builds a sheet of two choices and a cancel row, and lets a coroutine wait for the answer. A
 * click becomes the chosen or cancelled signal, ask() turns that into closing the overlay entry,
 * and the entry's result resumes the coroutine. Colours are written into style sheets, so they are
 * set again whenever the palette changes.
 */
#include "features/chat/widgets/chat_action_sheet.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/overlay_layer.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ChatActionSheet::ChatActionSheet(const QString &first, const QString &second, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatActionSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto row = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(kRowHeight);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The order of the row() calls fixes the positions used further down: 0 and 1 are the
        // choices, 2 is the cancel row.
        _buttons << b;
        return b;
    };
    column->addWidget(row(first));
    _divider = new QWidget(this);
    _divider->setFixedHeight(1);
    _divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(_divider);
    column->addWidget(row(second));
    // The gap shows the sheet's backdrop between the choices and "取消".
    auto *gap = new QWidget(this);
    // No field holds the gap; _applyTheme finds it by this name, so both places must use the same
    // text.
    gap->setObjectName(QStringLiteral("chatActionSheetGap"));
    gap->setFixedHeight(kGap);
    gap->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(gap);
    column->addWidget(row(QStringLiteral("取消")));
    // The position in _buttons is also the number reported to the caller, 0 for the first text and
    // 1 for the second.
    for (int i = 0; i < 2; ++i)
        connect(_buttons.at(i), &QPushButton::clicked, this, [this, i] { emit chosen(i); });
    connect(_buttons.at(2), &QPushButton::clicked, this, &ChatActionSheet::cancelled);
    _applyTheme();
}

void ChatActionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).cardColor);
}

void ChatActionSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets hold fixed colour values and would keep the old theme without this.
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void ChatActionSheet::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    // The hover colour is the text colour at 5% opacity. It needs HexArgb, because the default
    // colour name leaves out the alpha and would paint a solid block.
    for (QPushButton *b : std::as_const(_buttons))
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 16px; border: none; background: %2; }"
                                        " QPushButton:hover { background: %3; }")
                             .arg(theme.largeBodyColor.name(), theme.cardColor.name(),
                                  list_row_painting::withAlpha(theme.largeBodyColor, 0.05).name(QColor::HexArgb)));
    _divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.dividerColor.name()));
    if (auto *gap = findChild<QWidget *>(QStringLiteral("chatActionSheetGap")))
        gap->setStyleSheet(QStringLiteral("background: %1;").arg(theme.pageBackground.name()));
}

// Gives 0 or 1 for a choice, and nothing when the sheet is cancelled or the context has no overlay
// layer.
QCoro::Task<std::optional<int>> ChatActionSheet::ask(QWidget *context, QString first, QString second)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    auto *sheet = new ChatActionSheet(first, second);
    OverlayEntry::Options options;
    options.cornerRadius = kRadius;
    options.barrierLabel = QStringLiteral("ChatActionSheet");
    // The height repeats the constructor's fixed sizes: three rows, the divider's single pixel and
    // the gap. A row added there must be counted here too.
    OverlayEntry *entry = layer->showSheet(sheet, 3 * kRowHeight + 1 + kGap, options);
    // The entry is the context object of both connections, so they end with it and cannot call
    // into a deleted entry.
    QObject::connect(sheet, &ChatActionSheet::chosen, entry, [entry](int index) { entry->close(index); });
    QObject::connect(sheet, &ChatActionSheet::cancelled, entry, [entry] { entry->close(); });
    const QVariant result = co_await entry->result();
    // Cancelling closes without a value, which arrives as an invalid variant. Checking validity
    // first keeps that apart from choice 0, since toInt() would give 0 for both.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}
