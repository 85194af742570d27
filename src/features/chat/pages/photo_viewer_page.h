#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/widgets/zoom_pager.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

class PageRegistry;
class BusyIconButton;
class QLabel;
class QToolButton;
class Spinner;

// Pictures full screen on black: swipe and zoom, a counter, copy and, when allowed, save.
// Only addresses the opener names in ownFiles may be read as files on this machine;
// everything else is another user's address and resolves to the service.
class PhotoViewerPage final : public QWidget {
    Q_OBJECT
public:
    PhotoViewerPage(QStringList urls, int index, bool canSave, QStringList ownFiles = {},
                    PageNavigation navigation = {}, QWidget *parent = nullptr);

    // One page's source: web addresses through the loader, own files from disk, bundled
    // pictures from the resources, anything else fails on its page.
    [[nodiscard]] static ZoomPager::Source sourceOf(const QString &normalizedUrl, bool isOwn);

    [[nodiscard]] int index() const { return _currentIndex; }
    [[nodiscard]] int count() const { return int(_normalizedImageUrls.size()); }
    [[nodiscard]] bool canSave() const { return _canSave; }
    [[nodiscard]] bool isSaving() const;
    [[nodiscard]] QString currentUrl() const { return _normalizedImageUrls.value(_currentIndex); }
    [[nodiscard]] QString counterText() const;
    void showNext();
    void showPrevious();

    [[nodiscard]] ZoomPager *pager() const { return _pager; }
    [[nodiscard]] QToolButton *copyButton() const { return _copy; }
    // Null when saving is not allowed.
    [[nodiscard]] QToolButton *saveButton() const;
    [[nodiscard]] QToolButton *previousButton() const { return _previous; }
    [[nodiscard]] QToolButton *nextButton() const { return _next; }
    [[nodiscard]] QToolButton *leaveButton() const { return _leave; }
    [[nodiscard]] Spinner *savingSpinner() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _leaveViewer();
    void _onPageChanged(int index);
    void _refreshControls();
    void _setSaving(bool saving);
    void _onSave();
    QCoro::Task<> _saveImage(ZoomPager::Source source, bool desktop);
    [[nodiscard]] ZoomPager::Source _currentSource() const;

    QStringList _normalizedImageUrls;
    QList<ZoomPager::Source> _sources;
    int _currentIndex = 0;
    bool _canSave = false;
    // A save runs from the press to its toast, the dialog included.
    bool _saveRunning = false;
    bool _desktop = false;
    PageNavigation _navigation;
    ZoomPager *_pager = nullptr;
    QLabel *_title = nullptr;
    QToolButton *_leave = nullptr;
    QToolButton *_copy = nullptr;
    BusyIconButton *_save = nullptr;
    QToolButton *_previous = nullptr;
    QToolButton *_next = nullptr;
};

// Attaches the viewer to "/photo_viewer".
void registerPhotoViewerRoute(PageRegistry &registry);
