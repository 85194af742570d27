/*
 * Draws the full-version update dialog and moves it between an action button and a progress pane.
 * UpdateDialogState holds status, progress and message; each of its setters changes those values
 * and then calls the dialog's _refresh, which rewrites the widgets from them. A click on the idle
 * button switches to downloading and starts the download callback, whose owner reports back
 * through updateProgress or resetForRetry. Once finished, the same button closes the dialog with
 * Accepted.
 */
#include "features/update/widgets/update_dialog.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_util.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

void UpdateDialogState::updateProgress(double progress, const std::optional<QString> &statusMessage)
{
    _status = UpdateDialogState::downloading;
    // Out-of-range values are clamped, so 1.7 counts as 1.0 and the bar stays within its range.
    _progress = std::clamp(progress, 0.0, 1.0);
    // Without a message the previous one stays, so plain progress ticks do not wipe the text set
    // at the start.
    if (statusMessage)
        _statusMessage = *statusMessage;
    // Reaching 1.0 is what makes the state finished; there is no separate setter for it.
    if (_progress >= 1.0)
        _status = UpdateDialogState::finished;
    _dialog._refresh();
}

void UpdateDialogState::resetForRetry(const QString &statusMessage)
{
    // Idle brings the button page back and lets _onButton react again. Progress returns to 0 so
    // that the next attempt starts with an empty bar.
    _status = UpdateDialogState::idle;
    _progress = 0.0;
    _statusMessage = statusMessage;
    _dialog._refresh();
}

void UpdateDialogState::setDownloading()
{
    _status = UpdateDialogState::downloading;
    _dialog._refresh();
}

namespace {

// The accent gradient, left to right, as a style-sheet brush.
QString accentAcross()
{
    const QList<QColor> stops = AppThemes::accentGradient();
    QString brush = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour gets 0, which
    // avoids dividing by zero.
    for (int i = 0; i < stops.size(); ++i)
        brush += QStringLiteral(", stop:%1 %2").arg(stops.size() > 1 ? double(i) / (stops.size() - 1) : 0.0)
                     .arg(stops.at(i).name());
    return brush + QLatin1Char(')');
}

} // namespace

QStringList UpdateDialog::noteLinesFor(const QString &log)
{
    // The slash separates notes: "1. A / 2. B/" gives "1. A" and "2. B", with blank pieces
    // dropped. A log of nothing but slashes and spaces is shown as it came, and an empty log gets
    // the stock line, so the result has at least one entry.
    QStringList lines;
    for (const QString &piece : log.split(QLatin1Char('/'))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    if (lines.isEmpty())
        lines << (log.isEmpty() ? QStringLiteral("1. 优化应用性能与修复已知问题") : log);
    return lines;
}

// _state only stores the reference to this unfinished dialog, so binding it here is fine; nothing
// may call its setters before the widgets below exist.
UpdateDialog::UpdateDialog(QString log, DownloadAction onDownload, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , _state(*this)
    , _onDownload(std::move(onDownload))
    , _noteLines(noteLinesFor(log))
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setModal(true);
    // Lets the corners outside the rounded card painted in paintEvent stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    // The header artwork takes the top band.
    layout->setContentsMargins(24, 150, 24, 24);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *notes = new QWidget(scroll);
    auto *notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    for (const QString &line : std::as_const(_noteLines)) {
        auto *label = new QLabel(line, notes);
        // Release notes come from the download server: plain text only.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        notesLayout->addWidget(label);
    }
    notesLayout->addStretch(1);
    scroll->setWidget(notes);
    layout->addWidget(scroll, 1);

    // The order of the pages matters: _refresh selects them by index, 0 for the button and 1 for
    // the progress pane.
    _actions = new QStackedWidget(this);
    _button = new QPushButton(_actions);
    _button->setObjectName(QStringLiteral("updateAction"));
    _button->setMinimumHeight(44);
    _button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 22px;"
                                          " background: %1; }")
                               .arg(accentAcross()));
    connect(_button, &QPushButton::clicked, this, &UpdateDialog::_onButton);
    _actions->addWidget(_button);

    auto *progressPane = new QWidget(_actions);
    auto *progressLayout = new QVBoxLayout(progressPane);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *barRow = new QHBoxLayout;
    _bar = new QProgressBar(progressPane);
    // A thousand steps let the bar move ten times finer than the whole-number percentage beside
    // it.
    _bar->setRange(0, 1000);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(8);
    _bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px;"
                                       " background: rgba(128,128,128,56); }"
                                       " QProgressBar::chunk { border-radius: 4px; background: %1; }")
                            .arg(accentAcross()));
    _percent = new QLabel(progressPane);
    barRow->addWidget(_bar, 1);
    barRow->addWidget(_percent);
    progressLayout->addLayout(barRow);
    _status = new QLabel(progressPane);
    _status->setTextFormat(Qt::PlainText);
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    progressLayout->addWidget(_status);
    _actions->addWidget(progressPane);
    layout->addWidget(_actions);

    // Must come last, as it writes to the button, bar and labels created above.
    _refresh();
}

void UpdateDialog::showEvent(QShowEvent *event)
{
    // The size is picked when the dialog is shown, following the parent's layout; without a parent
    // the desktop size applies.
    const bool desktop = parentWidget() ? ResponsiveUtil::isDesktop(parentWidget()) : true;
    setFixedSize(desktop ? QSize(360, 430) : QSize(310, 370));
    QDialog::showEvent(event);
}

void UpdateDialog::closeEvent(QCloseEvent *event)
{
    // Only the finished button or the service closes it (both through done()).
    if (result() == QDialog::Accepted)
        event->accept();
    else
        event->ignore();
}

void UpdateDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card follows the palette: a window colour with lightness below 128 counts as dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(box, dark ? QColor(0x22, 0x24, 0x2c) : QColor(Qt::white));
    QLinearGradient header(0, 0, width(), 140);
    const QList<QColor> stops = AppThemes::accentGradient();
    for (int i = 0; i < stops.size(); ++i)
        header.setColorAt(stops.size() > 1 ? double(i) / (stops.size() - 1) : 0.0, stops.at(i));
    // Rounded with the card at the top, square where the notes begin.
    QPainterPath top;
    // The path rounds all four corners, so the plain rectangle from 100 to 140 then squares off
    // the lower two. Both use the same gradient in the same coordinates, so the overlap does not
    // show.
    top.addRoundedRect(QRectF(0, 0, width(), 140), 16, 16);
    p.fillPath(top, header);
    p.fillRect(QRectF(0, 100, width(), 40), header);
    AppIcon::paint(p, QStringLiteral("rocket_launch"), QRectF((width() - 64) / 2.0, 38, 64, 64), Qt::white);
}

QString UpdateDialog::buttonText() const
{
    return _state._status == UpdateDialogState::finished ? QStringLiteral("安装完成 点击重启")
                                                         : QStringLiteral("立即全量升级");
}

QString UpdateDialog::percentText() const
{
    // Rounds down, so 0.999 reads 99% and 100% appears only at 1.0.
    return QStringLiteral("%1%").arg(int(_state._progress * 100));
}

QString UpdateDialog::statusText() const
{
    return _state._statusMessage.isEmpty() ? QStringLiteral("资源下载中, 请稍后...") : _state._statusMessage;
}

void UpdateDialog::_refresh()
{
    // Every widget is rewritten on each call, so setters need not track what changed. Idle and
    // finished share the button page and differ in the button's text.
    _button->setText(buttonText());
    _bar->setValue(int(_state._progress * 1000));
    _percent->setText(percentText());
    _status->setText(statusText());
    _actions->setCurrentIndex(_state._status == UpdateDialogState::downloading ? 1 : 0);
    // The idle pane keeps a failed attempt's note visible above a retry.
    _button->setToolTip(_state._status == UpdateDialogState::idle ? _state._statusMessage : QString());
}

void UpdateDialog::_onButton()
{
    if (_state._status == UpdateDialogState::finished) {
        done(QDialog::Accepted);
        return;
    }
    if (_state._status != UpdateDialogState::idle)
        return;
    // The state changes before the callback runs, so the callback may report progress at once and
    // a second click finds a status other than idle and does nothing.
    _state.setDownloading();
    if (_onDownload)
        _onDownload();
}
