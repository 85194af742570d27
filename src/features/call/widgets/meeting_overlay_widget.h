#pragma once

#include "features/call/widgets/meeting_web_page.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWebEngineView>
#include <QWidget>

class QLabel;
class QPushButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class MeetingCover;
class MeetingProgressBar;

// The meeting's web page with its layers: the page, a thin progress bar, the cover while it
// connects, and the error panel once a load failed. Standalone it fills the meeting window;
// in-app it lies over the main window, full size or as the manager's card.
class MeetingOverlayWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 3;
    static constexpr double kCoverUntil = 0.3;
    static constexpr int kCardWidth = 120;
    static constexpr int kCardHeight = 180;
    static constexpr int kCardRadius = 16;

    MeetingOverlayWidget(QString joinUrl, bool standalone, QWidget *parent = nullptr);
    ~MeetingOverlayWidget() override;

    [[nodiscard]] QWebEngineView *view() const { return _view; }
    [[nodiscard]] QWebEngineProfile *profile() const { return _profile; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] bool hasError() const { return _error; }
    [[nodiscard]] const QString &errorText() const { return _errorText; }
    // What the next web view will be created with.
    [[nodiscard]] const QString &userAgent() const { return _userAgent; }
    [[nodiscard]] const MeetingOrigin &origin() const { return _origin; }
    [[nodiscard]] bool isBarShown() const;
    [[nodiscard]] bool isCoverShown() const;
    [[nodiscard]] bool isErrorPanelShown() const;
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QPushButton *exitButton() const { return _exit; }
    [[nodiscard]] QColor backgroundColor() const;

    // The view's progress, 0..100.
    void onLoadProgress(int percent);
    void retry();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _createView();
    void _onLoading(const QWebEngineLoadingInfo &info);
    void _onLoadFinished();
    void _showError(const QString &text);
    void _ensureErrorPanel();
    void _minimize();
    void _end();
    void _exitFromPanel();
    void _onAction(const QUrl &url);
    void _refreshLayers();
    void _placeInApp();
    [[nodiscard]] bool _isMinimized() const;
    void _applyPipStyle(bool on);

    const QString _joinUrl;
    const bool _standalone;
    QWebEngineProfile *_profile = nullptr;
    MeetingOrigin _origin;
    QPointer<QWebEngineView> _view;
    MeetingProgressBar *_bar = nullptr;
    MeetingCover *_cover = nullptr;
    QWidget *_errorPanel = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_retry = nullptr;
    QPushButton *_exit = nullptr;
    QPushButton *_cardClose = nullptr;
    double _progress = 0;
    bool _error = false;
    QString _errorText;
    bool _appliedPip = false;
    QString _userAgent;
    // A press on the card: where it began, and whether it became a drag.
    QPoint _pressAt;
    QPoint _lastAt;
    bool _pressed = false;
    bool _dragged = false;
};
