#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>

class QListView;

// Paints the chat history search's hits, either as list rows (sender avatar,
// name, highlighted summary over as many lines as it needs, time) or as the
// square cells of the pictures-and-videos grid. No widget per row.
class ChatHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Mode { list, grid };
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;
    static constexpr int kGridGap = 8;

    ChatHistoryDelegate(Mode mode, QObject *parent = nullptr);

    void setKeyword(QString keyword) { _keyword = std::move(keyword); }
    // The fallback avatar: the group's picture when it is a web address, else a group or person icon.
    void setFallback(QString groupAvatar, bool isGroup)
    {
        _groupAvatar = std::move(groupAvatar);
        _isGroup = isGroup;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The side of a grid cell for a viewport of that width.
    [[nodiscard]] static int cellSide(int viewportWidth);
    void setUpView(QListView *view);

private:
    void _paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void _paintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void _paintFallback(QPainter *p, const QRect &box, const QColor &primary) const;
    [[nodiscard]] int _textWidth(const QFont &base) const;
    [[nodiscard]] std::optional<QImage> _picture(const QString &source, QSize decode) const;

    Mode _mode;
    QString _keyword;
    QString _groupAvatar;
    bool _isGroup = false;
    mutable RowPictures _pictures;
    QPointer<QListView> _view;
};
