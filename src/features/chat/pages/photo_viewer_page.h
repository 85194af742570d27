#pragma once

#include <QStringList>
#include <QWidget>

class PageRegistry;
class QPushButton;

// Pictures one at a time with previous and next; only web addresses are fetched.
class PhotoViewerPage final : public QWidget {
    Q_OBJECT
public:
    PhotoViewerPage(QStringList urls, int index, bool canSave, QWidget *parent = nullptr);

    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] int count() const { return int(_urls.size()); }
    [[nodiscard]] bool canSave() const { return _canSave; }
    [[nodiscard]] QString currentUrl() const;
    void showNext();
    void showPrevious();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();
    [[nodiscard]] QSize _decodeSize() const;

    QStringList _urls;
    int _index = 0;
    bool _canSave = false;
    QString _waiting;
    QPushButton *_previous = nullptr;
    QPushButton *_next = nullptr;
};

// Attaches the viewer to "/photo_viewer".
void registerPhotoViewerRoute(PageRegistry &registry);
