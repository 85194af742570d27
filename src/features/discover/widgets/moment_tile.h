#pragma once

#include "features/discover/models/moment_tile_rules.h"
#include "features/discover/models/poster_records.h"
#include "features/discover/widgets/expandable_moment_text.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/vip_name_text.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class Spinner;
class QTextLayout;

// What one tile shows; the host keeps all of it, so a recycled tile shows any post at once.
struct MomentTileInput {
    PosterDTO post;
    QString currentUserId;
    bool isMenuOpen = false;
    bool isTextExpanded = false;
    MomentAuthorStyle author;
};

// Where everything of a tile stands at a width, worked out without a widget so a list can
// measure rows it has not made. Tile coordinates.
struct MomentTileLayout {
    struct CommentRow {
        QRect row;
        QRect avatar;
        QRect name;
        QRect time;
        QRect text;
    };
    int height = 0;
    QRect avatar;
    QRect name;
    QRect text;
    QRect video;
    QList<QRect> cells;
    QRect time;
    QRect deleteIcon; // empty on another's post
    QRect pillSlot;   // the open pill's place; it grows from its right edge
    QRect more;       // the hit area; the chip is drawn inside it
    QRect box;        // likers and comments; empty without either
    QRect likersIcon;
    QList<QRect> likers;
    QRect divider;
    QRect commentsIcon;
    QList<CommentRow> comments;
};

// The cover of a post's video: the picture cropped to fill, a spinner while it loads, a film
// box when there is none or it fails; the play disc and the "视频" label over it.
class MomentVideoCover final : public NetworkPictureWidget {
    Q_OBJECT
public:
    enum class Look { loading, picture, film };
    static constexpr int kRadius = 12;
    explicit MomentVideoCover(QWidget *parent = nullptr);
    ~MomentVideoCover() override;
    // Only a web address loads; anything else shows the film box.
    void setCover(const QString &url);
    [[nodiscard]] QString cover() const { return _cover; }
    [[nodiscard]] Look look() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();

    QString _cover;
    Spinner *_spinner = nullptr;
};

// One post of the moments feed. It keeps no state of its own: what changes data is asked of
// the host through the signals, which say which post by its id. Opening the author's
// profile, the video and the gallery it does itself.
class MomentTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 36;
    static constexpr int kPillWidth = 150;
    static constexpr int kActionHeight = 36;
    static constexpr int kPillMs = 200;

    explicit MomentTile(QWidget *parent = nullptr);
    ~MomentTile() override;

    void bind(const MomentTileInput &input);
    [[nodiscard]] const MomentTileInput &input() const { return _input; }

    [[nodiscard]] static MomentTileLayout layoutFor(const MomentTileInput &input, int width, const QFont &base);
    [[nodiscard]] static int heightFor(const MomentTileInput &input, int width, const QFont &base);
    // The comment's text as drawn: "回复 " and the answered name before it when that is found.
    [[nodiscard]] static QString commentText(const QList<PosterComment> &comments, const PosterComment &comment);

    [[nodiscard]] const MomentTileLayout &layout() const { return _layout; }
    // The pill's width now; it slides between 0 and kPillWidth.
    [[nodiscard]] int pillWidth() const { return _pillWidth; }
    [[nodiscard]] QRect pillRect() const;
    [[nodiscard]] bool isPillAnimating() const { return _pill.state() == QAbstractAnimation::Running; }
    [[nodiscard]] ExpandableMomentText *textView() const { return _text; }
    [[nodiscard]] VipNameText *nameView() const { return _name; }
    [[nodiscard]] MomentVideoCover *videoView() const { return _video; }
    [[nodiscard]] const QList<OrvaneCachedImage *> &cellViews() const { return _cells; }

signals:
    void toggleMenuRequested(const QString &postId);
    void deleteRequested(const QString &postId);
    void likeRequested(const QString &postId);
    void commentRequested(const QString &postId);
    void deleteCommentRequested(const QString &postId, const PosterComment &comment);
    void replyRequested(const QString &postId, const PosterComment &comment);
    void textExpandedChanged(const QString &postId, bool expanded);
    // The taps that leave the feed, for the host to see; the tile has already acted on them.
    void profileOpened(const QString &location);
    void videoOpened(const QString &location);
    void galleryOpened(int index);
    // A tap that no part of the tile takes.
    void blankTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _rebuildChildren(const MomentTileInput &previous, bool samePost);
    void _place();
    void _setPillWidth(int width);
    [[nodiscard]] bool _tap(const QPoint &pos);
    void _openProfile(const QString &userId);
    void _requestFrame(const QString &userId) const;
    [[nodiscard]] QString _frameOf(const QString &userId) const;

    MomentTileInput _input;
    bool _bound = false;
    MomentTileLayout _layout;
    QList<std::shared_ptr<QTextLayout>> _commentText;
    QPointer<AvatarWidget> _avatar;
    QPointer<VipNameText> _name;
    QPointer<ExpandableMomentText> _text;
    QPointer<MomentVideoCover> _video;
    QList<OrvaneCachedImage *> _cells;
    QList<OrvaneCachedImage *> _likers;
    QList<AvatarWidget *> _commentAvatars;
    QVariantAnimation _pill;
    int _pillWidth = 0;
    QPoint _pressAt;
    bool _pressed = false;
};
