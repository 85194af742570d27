#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/services/qr_payload_parser.h"

#include <QCoroTask>
#include <QImage>
#include <QVariantAnimation>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QrScannerBackend;

// Tells the account service that this signed-in device scanned another
// client's sign-in code; a failure carries the text the confirm page shows.
using QrSignInReport = std::function<QCoro::Task<>(QString code)>;

// The full-screen QR reader.
class ScanQrPage final : public QWidget {
    Q_OBJECT
public:
    // The page owns the scanner; null builds the camera scanner. Without a
    // report a scanned sign-in code goes to the confirm page as failed.
    ScanQrPage(PageNavigation navigation, QrScannerBackend *scanner = nullptr, QrSignInReport reportSignIn = {},
               QWidget *parent = nullptr);
    ~ScanQrPage() override;

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] bool isTorchOn() const { return _torch; }
    [[nodiscard]] bool isScanning() const { return _scanning; }
    [[nodiscard]] QString torchCaption() const;

    // A scanned text, as delivered.
    void onQrCodeScanned(const QString &raw);
    void onDetected(const QVariantList &codes);
    void toggleTorch();
    QCoro::Task<> importFromGallery();

signals:
    // A scanned text was handled (navigated, reported or shown in the link dialog).
    void handled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _reportSignIn(QString code);
    QCoro::Task<> _showLinkDialog(QString raw);
    void _stopScanner();

    PageNavigation _nav;
    QrScannerBackend *_scanner;
    QrSignInReport _signInReport;
    QImage _frame;
    QVariantAnimation _scanLine;
    bool _torch = false;
    bool _busy = false;
    bool _scanning = false;
    QLabel *_torchCaption = nullptr;
};
