/*
 * Shows the camera picture with a scan frame and turns a QR code into a navigation, a sign-in
 * report or a link dialog. Codes arrive from the scanner through onDetected or from a gallery
 * picture through importFromGallery, and both end in onQrCodeScanned, which parses the text and
 * chooses the route. The scanner is stopped before a route is taken. Sign-in and link handling are
 * coroutines that may outlive the page, so they check a guarded pointer after waiting. The page
 * owns the scanner and lets it live a moment longer than itself.
 */
#include "shared/pages/scan_qr_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "shared/pages/camera_round_button.h"
#include "shared/services/image_picker_util.h"
#include "shared/services/qr_scanner_backend.h"
#include "shared/services/shell_hooks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side of the square drawn in the middle of the page. It serves the painting alone; no code here
// hands it to the scanner.
constexpr int kFrameSide = 250;

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

} // namespace

ScanQrPage::ScanQrPage(PageNavigation navigation, QrScannerBackend *scanner, QrSignInReport reportSignIn,
                       QWidget *parent)
    : QWidget(parent)
    , _nav(std::move(navigation))
    , _scanner(scanner ? scanner : new CameraQrScanner)
    , _signInReport(std::move(reportSignIn))
{
    // The page takes the scanner over, whoever created it. Without a parent it is not deleted
    // along with a widget, which the delayed release in the destructor depends on.
    _scanner->setParent(nullptr);
    connect(_scanner, &QrScannerBackend::detected, this, &ScanQrPage::onDetected);
    // Keeps the latest picture alone; paintEvent draws it on the next repaint.
    connect(_scanner, &QrScannerBackend::frameReady, this, [this](const QImage &frame) {
        _frame = frame;
        update();
    });

    // The value is a fraction of the frame's height, 0 at the top edge and 1 at the bottom. The
    // loop count of -1 keeps the animation going until stop().
    _scanLine.setStartValue(0.0);
    _scanLine.setEndValue(1.0);
    _scanLine.setDuration(3000);
    _scanLine.setLoopCount(-1);
    // Forwards then backwards, one sweep each way.
    _scanLine.setEasingCurve(QEasingCurve::Linear);
    connect(&_scanLine, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_scanLine, &QVariantAnimation::currentLoopChanged, this, [this](int loop) {
        _scanLine.setDirection(loop % 2 ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    });

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *back = cameraRoundButton(QStringLiteral("scanBack"), QStringLiteral("arrow_back_ios_new"),
                                   QStringLiteral("返回"), this);
    connect(back, &QToolButton::clicked, this, [this]() {
        // The navigation callbacks are optional. Calling an empty std::function would throw, hence
        // the test here and before the other calls.
        if (_nav.pop)
            _nav.pop({});
    });
    top->addWidget(back);
    top->addWidget(whiteLabel(QStringLiteral("扫一扫"), this), 1);
    top->addSpacing(48);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addWidget(whiteLabel(QStringLiteral("将二维码放入框内，即可自动扫描"), this));

    auto *buttons = new QHBoxLayout;
    auto *torchColumn = new QVBoxLayout;
    auto *torch = cameraRoundButton(QStringLiteral("scanTorch"), QStringLiteral("flashlight_off"),
                                    QStringLiteral("手电筒"), this);
    connect(torch, &QToolButton::clicked, this, &ScanQrPage::toggleTorch);
    _torchCaption = whiteLabel(torchCaption(), this);
    torchColumn->addWidget(torch, 0, Qt::AlignHCenter);
    torchColumn->addWidget(_torchCaption);
    auto *galleryColumn = new QVBoxLayout;
    auto *gallery = cameraRoundButton(QStringLiteral("scanGallery"), QStringLiteral("photo_library"),
                                      QStringLiteral("相册导入"), this);
    connect(gallery, &QToolButton::clicked, this,
            [this]() { runDetached(importFromGallery(), QStringLiteral("ScanQrPage.importFromGallery")); });
    galleryColumn->addWidget(gallery, 0, Qt::AlignHCenter);
    galleryColumn->addWidget(whiteLabel(QStringLiteral("相册导入"), this));
    buttons->addStretch(1);
    buttons->addLayout(torchColumn);
    buttons->addSpacing(64);
    buttons->addLayout(galleryColumn);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(32);

    _scanLine.start();
    _scanner->start();
    _scanning = true;
}

ScanQrPage::~ScanQrPage()
{
    _scanLine.stop();
    // Disconnected before stop(), so that a signal sent while stopping cannot reach a page that is
    // being destroyed.
    _scanner->disconnect(this);
    _scanner->stop();
    // The camera is released a moment after the page, so a quick reopen finds it free.
    QTimer::singleShot(300, _scanner, &QObject::deleteLater);
}

QString ScanQrPage::torchCaption() const
{
    return _torch ? QStringLiteral("轻点关闭") : QStringLiteral("轻点照亮");
}

void ScanQrPage::toggleTorch()
{
    // Flipped first, because torchCaption and the choice of icon below read the new state.
    _torch = !_torch;
    _scanner->setTorch(_torch);
    _torchCaption->setText(torchCaption());
    if (auto *torch = findChild<QToolButton *>(QStringLiteral("scanTorch")))
        torch->setIcon(AppIcon::icon(_torch ? QStringLiteral("flashlight_on") : QStringLiteral("flashlight_off"), 24,
                                     Qt::white));
}

void ScanQrPage::_stopScanner()
{
    _scanner->stop();
    _scanning = false;
}

// Takes the first code that is not null and converts to a string, and ignores the rest: null, "A",
// "B" gives "A".
void ScanQrPage::onDetected(const QVariantList &codes)
{
    for (const QVariant &code : codes) {
        if (!code.isNull() && code.canConvert<QString>()) {
            onQrCodeScanned(code.toString());
            return;
        }
    }
}

void ScanQrPage::onQrCodeScanned(const QString &raw)
{
    // Set when a sign-in report starts and not cleared here, so further codes from the camera or
    // the gallery are dropped while the page waits to move on.
    if (_busy)
        return;
    const QrScanTarget target = QrPayloadParser::parse(raw);
    switch (target.kind) {
    case QrScanTarget::Kind::user:
    case QrScanTarget::Kind::group:
        // The target knows its own location, so a user and a group share this branch. handled()
        // follows once the navigation has been asked for.
        _stopScanner();
        if (_nav.replace)
            _nav.replace(target.location(), {});
        emit handled();
        return;
    case QrScanTarget::Kind::signIn:
        _busy = true;
        _stopScanner();
        runDetached(_reportSignIn(target.signInCode), QStringLiteral("ScanQrPage._reportSignIn"));
        return;
    case QrScanTarget::Kind::webLink:
        _stopScanner();
        // The dialog gets the scanned text unchanged, which is also what gets copied.
        runDetached(_showLinkDialog(raw), QStringLiteral("ScanQrPage._showLinkDialog"));
        return;
    }
}

// The code is passed by value because the coroutine goes on after onQrCodeScanned has returned; a
// reference to its local target would dangle. Success and failure both lead to /qr_confirm, and an
// "error" entry beside "qrCode" marks the failure.
QCoro::Task<> ScanQrPage::_reportSignIn(QString code)
{
    QPointer<ScanQrPage> guard(this);
    ShellHooks::showLoading()(this, QStringLiteral("识别中…"));
    QVariantMap extra;
    extra.insert(QStringLiteral("qrCode"), code);
    const QString failed = QStringLiteral("扫码识别失败");
    // Without a report function nothing is sent, and the confirm page gets the general failure
    // text.
    if (!_signInReport) {
        extra.insert(QStringLiteral("error"), failed);
    } else {
        try {
            auto task = _signInReport(code);
            co_await std::move(task);
        } catch (const ApiException &e) {
            // An empty message falls back to the general text, so the confirm page never gets an
            // empty error.
            extra.insert(QStringLiteral("error"), e.message().isEmpty() ? failed : e.message());
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            extra.insert(QStringLiteral("error"), text.isEmpty() ? failed : text);
        }
    }
    // Comes before the guard, so the loading display is taken down even if the page was closed
    // during the report.
    ShellHooks::hideLoading()();
    if (!guard)
        co_return;
    if (_nav.replace)
        _nav.replace(QStringLiteral("/qr_confirm"), extra);
    emit handled();
}

// Copying the link and closing the dialog by its button both pop the page; no answer at all leaves
// it open. The text is held by value because it is needed after the wait.
QCoro::Task<> ScanQrPage::_showLinkDialog(QString raw)
{
    QPointer<ScanQrPage> guard(this);
    auto task = ShellHooks::choice()(this, QStringLiteral("扫描到网页链接"), raw, QStringLiteral("关闭"),
                                     QStringLiteral("复制链接"));
    const std::optional<bool> choice = co_await std::move(task);
    if (!guard)
        co_return;
    emit handled();
    if (!choice)
        co_return;
    if (*choice) {
        QGuiApplication::clipboard()->setText(raw);
        ToastUtil::show(QStringLiteral("链接已复制到剪贴板"));
    }
    if (_nav.pop)
        _nav.pop({});
}

QCoro::Task<> ScanQrPage::importFromGallery()
{
    QPointer<ScanQrPage> guard(this);
    auto pick = ImagePickerUtil::pickImageFromGallery();
    const std::optional<QString> file = co_await std::move(pick);
    // No file means nothing was picked. The guard matters as well, since the page may have gone
    // while the picker was open.
    if (!file || !guard)
        co_return;
    ShellHooks::showLoading()(this, QStringLiteral("正在识别图片…"));
    std::optional<QVariantList> codes;
    try {
        // Runs without suspending, so the page needs no second guard check afterwards. Both the
        // catch branch and the normal path hide the loading display before a toast appears.
        codes = _scanner->analyzeImage(*file);
    } catch (...) {
        ShellHooks::hideLoading()();
        ToastUtil::show(QStringLiteral("识别图片出错"));
        co_return;
    }
    ShellHooks::hideLoading()();
    // Looks at the first result alone. No results, an empty list and a null first entry all give
    // the same toast.
    if (!codes || codes->isEmpty() || codes->first().isNull()) {
        ToastUtil::show(QStringLiteral("未识别到有效的二维码"));
        co_return;
    }
    // Takes the same path as a camera code, including the busy check.
    onQrCodeScanned(codes->first().toString());
}

// Paints from back to front: black, camera picture, grid, frame corners, scan line. Until the
// first picture arrives the black ground shows.
void ScanQrPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!_frame.isNull()) {
        // Scales the picture to cover the page and centres it, cutting off what sticks out. A
        // 640x480 picture on a 400x600 page becomes 800x600 and starts at x = -200.
        const QSize covered = _frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
        p.drawImage(target, _frame);
    }
    p.setPen(QColor(255, 255, 255, 20));
    for (int x = 0; x < width(); x += 40)
        p.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 40)
        p.drawLine(0, y, width(), y);

    // Centred in the page: at a width of 400 the left edge is at 75.
    const QRect box((width() - kFrameSide) / 2, (height() - kFrameSide) / 2, kFrameSide, kFrameSide);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor frame = themeOf(this).captureColor;
    p.setPen(QPen(frame, 4));
    const int arm = 24;
    // Each corner gets two arms of 24 pixels pointing inwards, so the sides of the frame stay open
    // between them.
    p.drawLine(box.topLeft(), box.topLeft() + QPoint(arm, 0));
    p.drawLine(box.topLeft(), box.topLeft() + QPoint(0, arm));
    p.drawLine(box.topRight(), box.topRight() - QPoint(arm, 0));
    p.drawLine(box.topRight(), box.topRight() + QPoint(0, arm));
    p.drawLine(box.bottomLeft(), box.bottomLeft() + QPoint(arm, 0));
    p.drawLine(box.bottomLeft(), box.bottomLeft() - QPoint(0, arm));
    p.drawLine(box.bottomRight(), box.bottomRight() - QPoint(arm, 0));
    p.drawLine(box.bottomRight(), box.bottomRight() - QPoint(0, arm));

    // Halfway through, at 0.5, the line lies 125 pixels below the top edge of the frame.
    const int y = box.top() + int(_scanLine.currentValue().toDouble() * box.height());
    // Both ends have the same y, so the colour changes across the width alone: clear at the sides
    // and strongest in the middle.
    QLinearGradient glow(box.left(), 0, box.right(), 0);
    const auto faded = [frame](int alpha) {
        QColor c = frame;
        c.setAlpha(alpha);
        return c;
    };
    glow.setColorAt(0, faded(0));
    glow.setColorAt(0.5, faded(230));
    glow.setColorAt(1, faded(0));
    // Three pixels high with y as the middle row.
    p.fillRect(QRect(box.left(), y - 1, box.width(), 3), glow);
}
