/*
 * Holds the state of a post being written apart from the state of one being sent. The selection
 * belongs to the page and changes through the pick and remove methods, while a Job is a separate
 * copy that a running upload works from. That split lets the upload continue without the page,
 * which it sees through a QPointer.
 */
#pragma once

#include "core/common/provider_container.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/overlay_layer.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class LimitedPlainTextEdit;
class PageRegistry;
class PublishImageGrid;
class PublishProgressLayer;
class PublishVideoPreview;
class QLabel;
class QPushButton;
class QScrollArea;

// Writing a moments post ("/publish_post"): a text of at most 1500 units and up to nine
// pictures or one video, uploaded one file at a time on "发表"; closes with true once posted.
class PublishPostPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;
    static constexpr int kMaxTextLines = 6;

    PublishPostPage(ProviderContainer &ref, PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~PublishPostPage() override;

    [[nodiscard]] const QStringList &selectedImages() const { return _images; }
    [[nodiscard]] const QString &selectedVideo() const { return _video; }
    [[nodiscard]] bool isPublishing() const { return _publishing; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QString counterText() const;

    [[nodiscard]] LimitedPlainTextEdit *textField() const { return _text; }
    [[nodiscard]] QPushButton *publishButton() const { return _publishButton; }
    [[nodiscard]] PublishImageGrid *imageGrid() const { return _grid; }
    [[nodiscard]] PublishVideoPreview *videoPreview() const { return _preview; }
    [[nodiscard]] PublishProgressLayer *progressLayer() const { return _layer; }
    // Null while no menu is open.
    [[nodiscard]] OverlayEntry *mediaMenu() const { return _menu; }

    void openMediaMenu();
    void pickImage();
    void pickVideo();
    void removeImage(int index);
    void removeVideo();
    void publish();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What publish captured at the press of the button; the upload reads this and never the page's
    // fields.
    struct Job {
        QString text;
        QStringList images;
        QString video;
        QString userId;
    };

    // Both pickers start from the current selection and check it again after the wait, since it
    // may have changed by then.
    QCoro::Task<> _pickImages();
    QCoro::Task<> _pickVideo();
    // Holds the page only as a guard: closing it meanwhile lets the post go out.
    static QCoro::Task<> _run(QPointer<PublishPostPage> page, Job job);
    void _setProgress(double progress);
    // Ends a run either way: unlocks the page and hides the layer, and closes the page only when
    // published is true.
    void _finish(bool published);
    void _showMedia();
    void _applyTheme();

    // Turns null when the container is destroyed; publish then acts as if nobody were signed in.
    QPointer<ProviderContainer> _ref;
    PageNavigation _navigation;
    // At most one of _images and _video is filled; the two pickers keep this rule.
    QStringList _images;
    QString _video;
    // Set by publish and cleared by _finish.
    bool _publishing = false;
    double _progress = 0;

    QPushButton *_publishButton = nullptr;
    QScrollArea *_scroll = nullptr;
    LimitedPlainTextEdit *_text = nullptr;
    QLabel *_counter = nullptr;
    PublishImageGrid *_grid = nullptr;
    PublishVideoPreview *_preview = nullptr;
    PublishProgressLayer *_layer = nullptr;
    // The overlay layer shows the sheet, so the page only watches it and closes it when destroyed.
    QPointer<OverlayEntry> _menu;
};

// Attaches the page to "/publish_post".
void registerPublishPostRoute(PageRegistry &registry, ProviderContainer &ref);
