#pragma once

#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class ClockTimer;
class QAbstractButton;
class QListView;
class QStackedWidget;
struct ChatStickerImages;
class ChatStickerGridModel;
class ChatStickerPreviewImage;

// The panel under the text field (narrow layout) or in the floating card (desktop) from
// which the user picks one of the 50 named emoji or sends one of their own stickers.
// It holds no message logic: a pick goes to the host through the signals, and the
// picker never closes itself. It talks to the service itself for the sticker list, an
// added sticker and a deleted one. A host shows a fresh picker each time it opens one.
class ChatEmojiPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabBarHeight = 42;
    static constexpr int kPageSize = 30;
    static constexpr int kEmojiColumns = 8;
    static constexpr int kEmojiGap = 12;
    static constexpr int kStickerColumns = 5;
    static constexpr int kStickerGap = 10;
    // How close to the end of the sticker grid a scroll asks for the next page.
    static constexpr int kLoadMoreExtent = 100;
    static constexpr int kLongPressMs = 500;

    // height: the whole panel's, tabs included.
    explicit ChatEmojiPicker(int height, QWidget *parent = nullptr);
    ~ChatEmojiPicker() override;

    // "emoji" or "sticker".
    [[nodiscard]] const QString &selectedTab() const { return _selectedTab; }
    [[nodiscard]] const QList<QJsonObject> &stickers() const;
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasNoMorePages() const { return _noMore; }
    [[nodiscard]] bool isPreviewShown() const { return _previewShown; }

signals:
    // The character to put into the text.
    void emojiSelected(const QString &emoji);
    // The record as the service sent it.
    void stickerSelected(const QJsonObject &sticker);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _selectTab(const QString &tab);
    void _loadStickers(bool refresh);
    QCoro::Task<> _doLoadStickers(int pageNo);
    void _uploadAndSaveSticker();
    void _deleteSticker(const QJsonObject &record);
    QCoro::Task<> _doDeleteSticker(QString id);

    void _onStickerClicked(int row);
    void _showPreview(const QJsonObject &record);
    void _closePreview();
    void _onStickerScroll();
    // Starts loading a sticker picture unless it is known or on its way.
    void _fetchImage(const QString &url, int edge);
    QCoro::Task<> _doFetchImage(QString url, int edge);
    void _layoutGrids();
    void _applyTheme();

    int _height;
    QString _selectedTab = QStringLiteral("emoji");
    bool _loading = false;
    int _nextPage = 1;
    bool _noMore = false;
    QJsonObject _previewRecord;
    bool _previewShown = false;

    QAbstractButton *_emojiTab = nullptr;
    QAbstractButton *_stickerTab = nullptr;
    QStackedWidget *_stack = nullptr;
    QListView *_emojiGrid = nullptr;
    QListView *_stickerGrid = nullptr;
    ChatStickerGridModel *_stickerModel = nullptr;
    QWidget *_preview = nullptr;
    ChatStickerPreviewImage *_previewImage = nullptr;
    std::unique_ptr<ChatStickerImages> _images;

    std::unique_ptr<ClockTimer> _longPress;
    QPoint _pressPos;
    bool _longPressed = false;
    // The sticker requests, keyless: several may run at once.
    PageActions<int> _actions{this};
};
