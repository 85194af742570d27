/*
 * Declares the update dialog together with the small state object through which a download drives
 * it. The state lives inside the dialog and refers back to it, and each is a friend of the other:
 * the state triggers the dialog's refresh, and the dialog reads the state's fields.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class UpdateDialog;

// The dialog's status; the service reaches it through the dialog's pointer.
class UpdateDialogState {
public:
    // Moves from idle to downloading to finished; resetForRetry leads back to idle.
    enum Status { idle = 0, downloading = 1, finished = 2 };

    explicit UpdateDialogState(UpdateDialog &dialog)
        : _dialog(dialog)
    {
    }

    [[nodiscard]] int status() const { return _status; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] QString statusMessage() const { return _statusMessage; }

    void updateProgress(double progress, const std::optional<QString> &statusMessage = std::nullopt);
    // Back to the idle button with a note, so a failed attempt can be retried.
    void resetForRetry(const QString &statusMessage);
    void setDownloading();

private:
    friend class UpdateDialog;
    // Stays valid because the state is a member of the dialog it refers to.
    UpdateDialog &_dialog;
    int _status = idle;
    double _progress = 0.0;
    QString _statusMessage;
};

// The non-dismissible full-version update dialog.
class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    using DownloadAction = std::function<void()>;

    UpdateDialog(QString log, DownloadAction onDownload, QWidget *parent = nullptr);

    [[nodiscard]] UpdateDialogState &state() { return _state; }
    // Lets the action be set after construction, when it needs a pointer to this very dialog.
    void setDownloadAction(DownloadAction action) { _onDownload = std::move(action); }
    // The release-note lines as shown.
    [[nodiscard]] QStringList noteLines() const { return _noteLines; }
    [[nodiscard]] static QStringList noteLinesFor(const QString &log);
    [[nodiscard]] QString buttonText() const;
    [[nodiscard]] QString percentText() const;
    [[nodiscard]] QString statusText() const;
    // Owned by the dialog; callers must not delete it.
    [[nodiscard]] QPushButton *actionButton() const { return _button; }

    // Back and Escape never close it.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class UpdateDialogState;
    void _refresh();
    void _onButton();

    UpdateDialogState _state;
    DownloadAction _onDownload;
    QStringList _noteLines;
    // The widgets are children in the Qt object tree and are deleted with the dialog, so these
    // pointers own nothing.
    QStackedWidget *_actions = nullptr;
    QPushButton *_button = nullptr;
    QProgressBar *_bar = nullptr;
    QLabel *_percent = nullptr;
    QLabel *_status = nullptr;
};
