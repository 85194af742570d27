/*
 * Shows one post of the feed with its author, text, media, action row, likers and comments.
 * Geometry comes from the static layoutFor(), and the same result serves row measuring, child
 * placement, hit testing and painting, so these cannot drift apart. bind() takes a new input,
 * replaces the children whose data changed, computes the layout and places them; before the first
 * bind the tile paints nothing. Most children let the mouse through, so presses land on the tile
 * and _tap() finds what was hit. The tile mostly reports wishes through signals and leaves
 * changing the post to its host. The second class, at the end, draws the cover of a video post.
 */
#include "features/discover/widgets/moment_tile.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/discover/models/moment_tile_rules.h"
#include "features/discover/widgets/expandable_moment_text.h"
#include "features/discover/widgets/full_screen_gallery.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/utils/time_util.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/vip_name_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QGuiApplication>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int kPadH = 16;
constexpr int kPadTop = 14;
constexpr int kPadBottom = 12;
constexpr int kColumnGap = 10;
constexpr int kNameHeight = 22;
constexpr int kTextGap = 6;
constexpr int kMediaGap = 8;
// A feed column on the desktop is wide; pictures and videos keep a phone's proportions.
constexpr int kVideoMaxWidth = 360;
constexpr int kGridMaxWidth = 300;
constexpr int kActionGap = 4;
constexpr int kBoxGap = 4;
constexpr int kBoxPad = 10;
constexpr int kBoxRadius = 12;
constexpr int kIcon = 18;
constexpr int kIconGap = 8;
constexpr int kLiker = 28;
constexpr int kLikerAcross = 8;
constexpr int kLikerDown = 6;
constexpr int kDividerGap = 8;
constexpr int kCommentAvatar = 28;
constexpr int kCommentPad = 6;
constexpr int kCommentNameHeight = 20;
constexpr int kCommentPixels = 14;
// layoutFor() reserves comment heights with this step and paintEvent draws with it, so both follow
// one value.
constexpr int kCommentLineStep = 20;
constexpr int kTimePixels = 13;
constexpr int kCommentTimePixels = 12;
constexpr int kDeleteIcon = 16;
constexpr int kMoreHit = 36;
constexpr int kPillGap = 4;

QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The comment as one line of text, with where the answered name stands in it.
struct CommentLine {
    QString text;
    // Counted in QString's UTF-16 units; a length of 0 means the comment answers nobody.
    int nameStart = 0;
    int nameLength = 0;
};

// A reply to Ann saying "hi" becomes "回复 Ann:hi" with nameStart 3 and nameLength 3. Without a
// target name the text stays as it is.
CommentLine commentLineOf(const QList<PosterComment> &comments, const PosterComment &comment)
{
    const std::optional<QString> target = MomentTileRules::replyTargetName(comments, comment.superiorId);
    if (!target)
        return {comment.discussText, 0, 0};
    const QString prefix = QStringLiteral("回复 ");
    return {prefix + *target + QLatin1Char(':') + comment.discussText, int(prefix.size()), int(target->size())};
}

// Serves both measuring and painting. layoutFor() passes an invalid colour because it needs only
// the line count, while paintEvent passes the link colour.
std::unique_ptr<QTextLayout> commentLayout(const CommentLine &line, const QFont &base, int width, const QColor &name)
{
    QString text = line.text;
    // Replaced one for one, so nameStart and nameLength still point at the name.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto laid = std::make_unique<QTextLayout>(text, sized(base, kCommentPixels));
    if (line.nameLength > 0) {
        QTextLayout::FormatRange range;
        range.start = line.nameStart;
        range.length = line.nameLength;
        // Bold is set while measuring too: it widens the name and can move a line break, and then
        // the reserved height would not fit the painted text.
        range.format.setFontWeight(QFont::Bold);
        if (name.isValid())
            range.format.setForeground(name);
        laid->setFormats({range});
    }
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->setTextOption(option);
    laid->beginLayout();
    for (QTextLine l = laid->createLine(); l.isValid(); l = laid->createLine())
        l.setLineWidth(std::max(1, width));
    laid->endLayout();
    return laid;
}

QString timeOf(const QString &createTime)
{
    return TimeUtil::formatFriendlyTime(createTime);
}

bool dark(const QWidget *w)
{
    return isDarkMode(w);
}

QColor secondary(const QWidget *w)
{
    return themeExt(w).subTextColor;
}

QColor linkBlue(const QWidget *w)
{
    return themeOf(w).primaryColor;
}

// A grey square with a person in it, for likers and commenters without a picture.
void paintPlaceholderPortrait(QPainter &p, const QRect &box, bool isDark, int radius)
{
    // The caller's pen and brush come back afterwards, so a portrait can be drawn in the middle of
    // other painting.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDark ? QColor(0x3A, 0x3D, 0x52) : QColor(0xDD, 0xE0, 0xE8));
    p.drawRoundedRect(QRectF(box), radius, radius);
    AppIcon::paint(p, QStringLiteral("person"), QRectF(box).adjusted(4, 4, -4, -4),
                   isDark ? QColor(0x8A, 0x8D, 0xA3) : QColor(0xFF, 0xFF, 0xFF));
    p.restore();
}

// Returns an empty pixmap when the resource is missing, and drawAsset() then draws nothing. The
// picture is scaled to twice the side, at most 32 by 32 for a side of 16, which keeps it sharp on
// dense screens.
QPixmap asset(const QString &name, int side)
{
    QPixmap pixmap(QStringLiteral(":/assets/images/zorvin/") + name);
    if (pixmap.isNull())
        return {};
    return pixmap.scaled(QSize(side, side) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void drawAsset(QPainter &p, const QRect &box, const QString &name)
{
    const QPixmap pixmap = asset(name, box.width());
    if (!pixmap.isNull())
        p.drawPixmap(box, pixmap);
}

} // namespace

// ---------------------------------------------------------------------------

MomentTile::MomentTile(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, false);
    _pill.setDuration(kPillMs);
    _pill.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_pill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setPillWidth(v.toInt()); });
}

MomentTile::~MomentTile() = default;

// The same string that is measured and painted, including the reply prefix.
QString MomentTile::commentText(const QList<PosterComment> &comments, const PosterComment &comment)
{
    return commentLineOf(comments, comment).text;
}

// Depends on nothing but its arguments, so a row can be measured without a tile. y runs down the
// tile, and a section that is present adds its own gap above itself. A section that is absent
// leaves its rectangle null, which painting and hit testing rely on to skip it.
MomentTileLayout MomentTile::layoutFor(const MomentTileInput &input, int width, const QFont &base)
{
    const PosterDTO &post = input.post;
    MomentTileLayout l;
    const int colX = kPadH + kAvatarSize + kColumnGap;
    // The floor keeps the widths derived from the column positive when the tile is very narrow or
    // not sized yet.
    const int colW = std::max(60, width - colX - kPadH);
    int y = kPadTop;
    l.avatar = QRect(kPadH, kPadTop, kAvatarSize, kAvatarSize);
    l.name = QRect(colX, y, colW, kNameHeight);
    y += kNameHeight;

    if (!post.invitationText.isEmpty()) {
        y += kTextGap;
        // The text child inherits the tile's font and gets the same line limit, so this height
        // fits it as long as base is the tile's font.
        const int h = ExpandableMomentText::heightFor(post.invitationText, base, colW, MomentTileRules::kMaxFoldedLines,
                                                      input.isTextExpanded);
        l.text = QRect(colX, y, colW, h);
        y += h;
    }

    switch (MomentTileRules::mediaOf(post)) {
    case MomentTileRules::Media::video: {
        y += kMediaGap;
        const int w = std::min(colW, kVideoMaxWidth);
        // 16:9 in whole pixels: a width of 360 gives a height of 202.
        l.video = QRect(colX, y, w, w * 9 / 16);
        y += l.video.height();
        break;
    }
    case MomentTileRules::Media::images: {
        y += kMediaGap;
        const int count = int(post.images().size());
        const int gridWidth = std::min(colW, kGridMaxWidth);
        if (count == 1) {
            l.cells.append(QRect(QPoint(colX, y), MomentTileRules::kSingleImage));
        } else {
            const int columns = MomentTileRules::gridColumns(count);
            const int cell = MomentTileRules::gridCell(count, gridWidth);
            const int step = cell + MomentTileRules::kGridSpacing;
            // Filled row by row: with three columns, picture 4 goes to column 1 of row 1.
            for (int i = 0; i < count; ++i)
                l.cells.append(QRect(colX + (i % columns) * step, y + (i / columns) * step, cell, cell));
        }
        y += MomentTileRules::gridSize(count, gridWidth).height();
        break;
    }
    case MomentTileRules::Media::none:
        break;
    }

    y += kActionGap;
    const QFontMetrics timeMetrics(sized(base, kTimePixels));
    // Takes at most half the column, which leaves room for the actions on the right. paintEvent
    // elides a longer time.
    l.time = QRect(colX, y, std::min(colW / 2, timeMetrics.horizontalAdvance(timeOf(post.createTime)) + 2), kActionHeight);
    // QRect::right() is the last pixel inside the rectangle, so adding 9 leaves a gap of 8.
    if (MomentTileRules::showsDelete(post, input.currentUserId))
        l.deleteIcon = QRect(l.time.right() + 9, y + (kActionHeight - kDeleteIcon) / 2, kDeleteIcon, kDeleteIcon);
    l.more = QRect(colX + colW - kMoreHit, y, kMoreHit, kActionHeight);
    // Holds the full width of the open pill even while it is closed; pillRect() takes the visible
    // part from it.
    l.pillSlot = QRect(l.more.left() - kPillGap - kPillWidth, y, kPillWidth, kActionHeight);
    y += kActionHeight;

    const bool likers = !post.likeUsers.isEmpty();
    const bool comments = !post.posterComments.isEmpty();
    if (likers || comments) {
        y += kBoxGap;
        const int boxTop = y;
        const int innerX = colX + kBoxPad;
        const int innerW = colW - 2 * kBoxPad;
        const int flowX = innerX + kIcon + kIconGap;
        // Never less than one portrait, so the rows below can hold at least one.
        const int flowW = std::max(kLiker, innerW - kIcon - kIconGap);
        int iy = boxTop + kBoxPad;
        if (likers) {
            l.likersIcon = QRect(innerX, iy + (kLiker - kIcon) / 2, kIcon, kIcon);
            // n portraits need only n - 1 gaps, so one gap is added before dividing. A flow 240
            // wide gives 248 / 36 = 6, which takes up 208; a seventh would need 244.
            const int across = std::max(1, (flowW + kLikerAcross) / (kLiker + kLikerAcross));
            const int count = int(post.likeUsers.size());
            for (int i = 0; i < count; ++i)
                l.likers.append(QRect(flowX + (i % across) * (kLiker + kLikerAcross),
                                      iy + (i / across) * (kLiker + kLikerDown), kLiker, kLiker));
            // Division rounded up: eight likers at six across make (8 + 5) / 6 = 2 rows, which are
            // 2 * 28 + 6 = 62 high.
            const int rows = (count + across - 1) / across;
            iy += rows * kLiker + (rows - 1) * kLikerDown;
        }
        // The divider separates the two groups, so it takes space only when both exist.
        if (likers && comments) {
            iy += kDividerGap;
            l.divider = QRect(innerX, iy, innerW, 1);
            iy += kDividerGap;
        }
        if (comments) {
            // Centred on the name line of the first comment, not on the whole row.
            l.commentsIcon = QRect(innerX, iy + kCommentPad + (kCommentNameHeight - kIcon) / 2, kIcon, kIcon);
            const QFontMetrics small(sized(base, kCommentTimePixels));
            const int textX = flowX + kCommentAvatar + 8;
            const int textW = std::max(20, flowW - kCommentAvatar - 8);
            for (const PosterComment &c : post.posterComments) {
                MomentTileLayout::CommentRow row;
                const int top = iy;
                row.avatar = QRect(flowX, top + kCommentPad, kCommentAvatar, kCommentAvatar);
                // The time may take half the text width at most, and the name gets what remains
                // after a gap of 8.
                const int timeW = std::min(textW / 2, small.horizontalAdvance(timeOf(c.createTime)) + 2);
                row.time = QRect(textX + textW - timeW, top + kCommentPad, timeW, kCommentNameHeight);
                row.name = QRect(textX, top + kCommentPad, std::max(0, textW - timeW - 8), kCommentNameHeight);
                const auto laid = commentLayout(commentLineOf(post.posterComments, c), base, textW, {});
                // An empty comment still keeps one line.
                const int textH = std::max(1, laid->lineCount()) * kCommentLineStep;
                row.text = QRect(textX, top + kCommentPad + kCommentNameHeight, textW, textH);
                // A one-line comment needs 20 + 20 = 40, more than the 28 of the portrait, so its
                // row is 40 + 12 = 52 high.
                const int h = std::max(kCommentAvatar, kCommentNameHeight + textH) + 2 * kCommentPad;
                row.row = QRect(flowX, top, flowW, h);
                l.comments.append(row);
                iy += h;
            }
        }
        iy += kBoxPad;
        // The box's height is known only now, after its content has been laid out.
        l.box = QRect(colX, boxTop, colW, iy - boxTop);
        y = iy;
    }
    // The extra pixel leaves room for the hairline at the bottom.
    l.height = y + kPadBottom + 1;
    return l;
}

int MomentTile::heightFor(const MomentTileInput &input, int width, const QFont &base)
{
    return layoutFor(input, width, base).height;
}

// Returns what is recorded right now and never waits. An empty answer may also start a lookup,
// whose result this call does not see.
QString MomentTile::_frameOf(const QString &userId) const
{
    const QString frame = UserAvatarFrameHelper::getAccessory(userId).value_or(QString());
    if (frame.isEmpty())
        _requestFrame(userId);
    return frame;
}

// A recorded value stops the lookup even if it is an empty string, so a user recorded as having no
// frame is not asked for again at each bind. Without a current account nothing is requested.
void MomentTile::_requestFrame(const QString &userId) const
{
    // Nothing recorded yet: looked up in the background, and a later bind draws it.
    if (userId.isEmpty() || _input.currentUserId.isEmpty() || UserAvatarFrameHelper::getAccessory(userId))
        return;
    // The ids are passed as parameters, not captured. A coroutine copies its parameters into its
    // own frame, while captures would die with the temporary lambda before the lookup finishes.
    runDetached(
        [](QString account, QString user) -> QCoro::Task<> {
            auto lookup = UserAvatarFrameHelper::fetchAndCacheAccessory(account, user);
            co_await std::move(lookup);
        }(_input.currentUserId, userId),
        QStringLiteral("MomentTile.frame"));
}

// Safe to call for the same post or for another one, so a list can reuse tiles. The children must
// exist before _place(), and the layout must be new by then, which fixes the order of the steps
// below.
void MomentTile::bind(const MomentTileInput &input)
{
    // Copied before _input is overwritten, because _rebuildChildren() compares the two.
    const MomentTileInput previous = _input;
    // _bound keeps the default input from passing for the same post on the first bind.
    const bool samePost = _bound && previous.post.id == input.post.id;
    _input = input;
    _bound = true;
    _rebuildChildren(previous, samePost);

    const int target = input.isMenuOpen ? kPillWidth : 0;
    // The pill slides only when the menu of the post already shown opens or closes.
    if (samePost && previous.isMenuOpen != input.isMenuOpen) {
        _pill.stop();
        // Starts from the width reached so far, so closing a pill that is 60 wide on its way open
        // shrinks it from 60 without a jump.
        _pill.setStartValue(_pillWidth);
        _pill.setEndValue(target);
        _pill.start();
    } else if (!samePost || _pill.state() != QAbstractAnimation::Running) {
        // Another post takes its end width at once. A slide still running for the same post does
        // not come here, so binding again halfway does not cut it short.
        _pill.stop();
        _setPillWidth(target);
    }
    _layout = layoutFor(_input, width(), font());
    // The cached comment layouts belong to the old input; paintEvent builds new ones when it needs
    // them.
    _commentText.clear();
    _place();
    update();
}

// Keeps a child while the data it was built from is unchanged, so binding the same post again does
// not reload its pictures. On another post, the children tied to the post are replaced.
void MomentTile::_rebuildChildren(const MomentTileInput &previous, bool samePost)
{
    const PosterDTO &post = _input.post;
    const PosterDTO &old = previous.post;
    // Mouse events pass through these children to the tile, where _tap() decides. Without that, a
    // press on a picture would go to the child first.
    const auto transparent = [](QWidget *w) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->show();
        return w;
    };

    // A frame address in the post itself wins over the recorded one.
    const QString frame = post.avatarFrameUrl && !post.avatarFrameUrl->isEmpty() ? *post.avatarFrameUrl
                                                                                  : _frameOf(post.posterId);
    // The frame may come from the helper and change while the post stays equal, so the one in use
    // is kept on the widget and compared from there.
    const QString oldFrame = _avatar ? _avatar->property("frame").toString() : QString();
    if (!_avatar || !samePost || old.avatar != post.avatar || old.nickName != post.nickName || oldFrame != frame) {
        delete _avatar;
        _avatar = new AvatarWidget(post.avatar, frame, post.nickName, kAvatarSize, this);
        _avatar->setProperty("frame", frame);
        transparent(_avatar);
    }

    if (!_name || !samePost || old.nickName != post.nickName || previous.author != _input.author) {
        delete _name;
        VipNameText::Options options;
        options.vipLevel = _input.author.vipLevel;
        options.isLiang = _input.author.isLiang;
        options.isOfficial = _input.author.isOfficial;
        options.showBadges = true;
        options.font = sized(font(), 16, QFont::Bold);
        _name = new VipNameText(post.nickName, options, this);
        transparent(_name);
    }

    if (post.invitationText.isEmpty()) {
        delete _text;
    } else if (!_text || _text->text() != post.invitationText || !samePost) {
        delete _text;
        _text = new ExpandableMomentText(post.invitationText, MomentTileRules::kMaxFoldedLines, this);
        // Stores the user's choice so that the next layout counts the right number of lines. The
        // tile does not lay itself out here; the next bind or resize does.
        connect(_text, &ExpandableMomentText::expandedChanged, this, [this](bool expanded) {
            _input.isTextExpanded = expanded;
            emit textExpandedChanged(_input.post.id, expanded);
        });
        // Not made transparent for the mouse like the others, because it handles the clicks on its
        // own toggle.
        _text->show();
    }
    if (_text) {
        // Applying the bound state is not a user's toggle. Without the blocker, bind() would send
        // textExpandedChanged back to the host.
        const QSignalBlocker quiet(_text);
        _text->setExpanded(_input.isTextExpanded);
    }

    const bool video = MomentTileRules::mediaOf(post) == MomentTileRules::Media::video;
    const QStringList images = post.images();
    const QString cover =
        video ? MomentTileRules::videoCover(post.invitationVideo, images.isEmpty() ? QString() : images.first()) : QString();
    if (!video) {
        delete _video;
    } else if (!_video || _video->cover() != cover) {
        delete _video;
        _video = new MomentVideoCover(this);
        _video->setCover(cover);
        transparent(_video);
    }

    // The pictures of a video post serve at most as its cover, so they get no cells.
    const QStringList shownImages = video ? QStringList() : images;
    // The kind of media is compared too: if a video post becomes a picture post with the same
    // images, the lists match although no cells exist yet.
    if (!samePost || old.images() != shownImages || MomentTileRules::mediaOf(old) != MomentTileRules::mediaOf(post)) {
        qDeleteAll(_cells);
        _cells.clear();
        // Decoded for the widest grid; _place gives each cell its size at the tile's width.
        const int count = int(shownImages.size());
        const int side = MomentTileRules::gridCell(count, kGridMaxWidth);
        const QSize box = count == 1 ? MomentTileRules::kSingleImage : QSize(side, side);
        for (int i = 0; i < count; ++i) {
            auto *cell = new OrvaneCachedImage(shownImages.at(i), box.width(), box.height(), OrvaneCachedImage::Fit::cover,
                                               shownImages.size() == 1 ? 8 : 6, nullptr, this);
            transparent(cell);
            _cells.append(cell);
        }
    }

    QStringList likerUrls;
    for (const PosterInteractUserVO &u : post.likeUsers)
        likerUrls.append(u.avatar);
    QStringList oldLikerUrls;
    for (const PosterInteractUserVO &u : old.likeUsers)
        oldLikerUrls.append(u.avatar);
    // Compared by picture address, since that is all these widgets show.
    if (!samePost || likerUrls != oldLikerUrls || _likers.size() != likerUrls.size()) {
        qDeleteAll(_likers);
        _likers.clear();
        for (const QString &url : likerUrls) {
            // An empty address leaves the slot to the painted placeholder.
            auto *liker = url.isEmpty() ? nullptr
                                        : new OrvaneCachedImage(url, kLiker, kLiker, OrvaneCachedImage::Fit::cover, 6,
                                                                nullptr, this);
            if (liker)
                transparent(liker);
            // Null is appended as well, so that index i here, in likeUsers and in the layout means
            // the same person.
            _likers.append(liker);
        }
    }

    // Rebuilt at every bind without comparing, which also picks up frames recorded since the last
    // one.
    qDeleteAll(_commentAvatars);
    _commentAvatars.clear();
    for (const PosterComment &c : post.posterComments) {
        AvatarWidget *avatar = c.avatar.isEmpty()
                                   ? nullptr
                                   : new AvatarWidget(c.avatar, _frameOf(c.discussantId), c.nickName, kCommentAvatar, this);
        if (avatar)
            transparent(avatar);
        // As with the likers, a null holds the place of a comment without a picture.
        _commentAvatars.append(avatar);
    }
}

// Moves the existing children to the rectangles in _layout and creates nothing. The index checks
// allow for lists of different lengths, and null entries are passed over.
void MomentTile::_place()
{
    if (_avatar)
        _avatar->setGeometry(_layout.avatar);
    if (_name) {
        // No wider than the name needs: _tap() tests this geometry, so a tap on the empty space to
        // its right does not open the profile.
        const int w = std::min(_layout.name.width(), _name->sizeHint().width());
        _name->setGeometry(QRect(_layout.name.topLeft(), QSize(w, _layout.name.height())));
    }
    if (_text)
        _text->setGeometry(_layout.text);
    if (_video)
        _video->setGeometry(_layout.video);
    for (int i = 0; i < _cells.size(); ++i) {
        if (i < _layout.cells.size())
            _cells.at(i)->setGeometry(_layout.cells.at(i));
        // A cell without a rectangle is hidden, so it does not stay at its old place.
        _cells.at(i)->setVisible(i < _layout.cells.size());
    }
    for (int i = 0; i < _likers.size(); ++i) {
        if (_likers.at(i) && i < _layout.likers.size())
            _likers.at(i)->setGeometry(_layout.likers.at(i));
    }
    for (int i = 0; i < _commentAvatars.size(); ++i) {
        if (_commentAvatars.at(i) && i < _layout.comments.size())
            _commentAvatars.at(i)->setGeometry(_layout.comments.at(i).avatar);
    }
}

void MomentTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_bound)
        return;
    _layout = layoutFor(_input, width(), font());
    // The line breaks belong to the old width.
    _commentText.clear();
    _place();
}

void MomentTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The link colour is stored inside these layouts, so a repaint alone would keep the old
        // theme's colour.
        _commentText.clear();
        update();
    }
}

// The visible part is anchored at the slot's right side and grows leftwards. If the slot ends at x
// = 300 and the width is 60, it covers 240 to 300.
QRect MomentTile::pillRect() const
{
    if (_pillWidth <= 0)
        return {};
    const QRect slot = _layout.pillSlot;
    return QRect(slot.right() + 1 - _pillWidth, slot.top(), _pillWidth, slot.height());
}

void MomentTile::_setPillWidth(int width)
{
    if (_pillWidth == width)
        return;
    _pillWidth = width;
    // Repaints just the slot, since nothing else changes during the slide.
    update(_layout.pillSlot);
}

void MomentTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembered so that a release without a press of its own does not act, and so that the
    // distance moved can be measured.
    _pressed = true;
    _pressAt = event->position().toPoint();
    event->accept();
}

void MomentTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    const QPoint at = event->position().toPoint();
    // A drag is the list's; only a tap acts.
    if ((at - _pressAt).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        event->ignore();
        return;
    }
    // blankTapped is sent only when no active part was hit, so a host can use it, for example, to
    // close an open menu.
    if (!_tap(at))
        emit blankTapped();
    event->accept();
}

// Checks the parts one after the other; the first hit acts and returns true. Parts the post lacks
// have null rectangles, which contain no point.
bool MomentTile::_tap(const QPoint &pos)
{
    const PosterDTO &post = _input.post;
    if (_layout.avatar.contains(pos) || (_name && _name->geometry().contains(pos))) {
        _openProfile(post.posterId);
        return true;
    }
    // The icon of 16 gets a target of 28. The emptiness test has to come first: a null rectangle
    // enlarged by 6 is no longer empty and would catch taps in the tile's top left corner.
    if (!_layout.deleteIcon.isEmpty() && _layout.deleteIcon.adjusted(-6, -6, 6, 6).contains(pos)) {
        emit deleteRequested(post.id);
        return true;
    }
    // Only the visible part counts, so a closed pill takes no taps.
    const QRect pill = pillRect();
    if (pill.contains(pos)) {
        // The halves of the whole pill; a pill still sliding open shows its right part first.
        const int middle = _layout.pillSlot.left() + kPillWidth / 2;
        if (pos.x() < middle)
            emit likeRequested(post.id);
        else
            emit commentRequested(post.id);
        return true;
    }
    if (_layout.more.contains(pos)) {
        emit toggleMenuRequested(post.id);
        return true;
    }
    if (_layout.video.contains(pos)) {
        PageRoute::pushOnRouter(QStringLiteral("/video_player"), {{QStringLiteral("url"), post.invitationVideo}});
        emit videoOpened(MomentTileRules::videoPlayerLocation(post.invitationVideo));
        return true;
    }
    for (int i = 0; i < _layout.cells.size(); ++i) {
        if (_layout.cells.at(i).contains(pos)) {
            // Cells were laid out in the order of post.images(), so the cell's index is also the
            // picture's.
            FullScreenGallery::open(this, post.images(), i);
            emit galleryOpened(i);
            return true;
        }
    }
    for (int i = 0; i < _layout.comments.size() && i < post.posterComments.size(); ++i) {
        if (!_layout.comments.at(i).row.contains(pos))
            continue;
        const PosterComment &comment = post.posterComments.at(i);
        // Depending on the rule, a tap asks for deletion or starts a reply; the host carries out
        // either.
        if (MomentTileRules::commentTapOf(comment, _input.currentUserId) == MomentTileRules::CommentTap::deleteOwn)
            emit deleteCommentRequested(post.id, comment);
        else
            emit replyRequested(post.id, comment);
        return true;
    }
    return false;
}

// When the rules give no location, nothing is opened and no signal is sent.
void MomentTile::_openProfile(const QString &userId)
{
    const std::optional<QString> location = MomentTileRules::profileLocation(userId, _input.currentUserId);
    if (!location)
        return;
    runDetached(ResponsiveUtil::push(this, *location), QStringLiteral("MomentTile.profile"));
    emit profileOpened(*location);
}

// Qt paints children after their parent, so they appear on top of what is drawn here. This method
// fills in what has no child: time, icons, pill, box, comment text and missing portraits.
void MomentTile::paintEvent(QPaintEvent *)
{
    if (!_bound)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosterDTO &post = _input.post;
    const bool isDark = dark(this);
    const AppTheme &theme = themeOf(this);
    const QColor sub = secondary(this);

    // The time, and the delete icon of one's own post.
    p.setFont(sized(font(), kTimePixels));
    p.setPen(sub);
    p.drawText(_layout.time, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(timeOf(post.createTime), Qt::ElideRight, _layout.time.width()));
    if (!_layout.deleteIcon.isEmpty())
        drawAsset(p, _layout.deleteIcon, QStringLiteral("delete.png"));

    // The more chip inside its larger hit area.
    const QRectF chip(_layout.more.center().x() - 15, _layout.more.center().y() - 9, 30, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(isDark ? QColor(0x2E, 0x30, 0x47) : QColor(0xEE, 0xF0, 0xF5));
    p.drawRoundedRect(chip, 4, 4);
    AppIcon::paint(p, QStringLiteral("more_horiz"), chip.adjusted(6, 0, -6, 0), isDark ? QColor(0x8E, 0xA4, 0xFF) : QColor(0x57, 0x6B, 0x95));

    // The action pill, clipped to its width.
    if (const QRect pill = pillRect(); !pill.isEmpty()) {
        // The clip must end with the pill, or the box below would not be drawn.
        p.save();
        p.setClipRect(pill);
        // The pill is drawn at full width every time and the clip uncovers it, so its labels do
        // not move or shrink during the slide.
        const QRect row = _layout.pillSlot;
        p.setBrush(QColor(0x33, 0x35, 0x48));
        p.drawRoundedRect(QRectF(row), 6, 6);
        // _tap() splits the slot at the same middle; move both together.
        const int half = kPillWidth / 2;
        const QRect like(row.left(), row.top(), half, row.height());
        const QRect comment(row.left() + half, row.top(), half, row.height());
        p.setPen(QPen(QColor(255, 255, 255, 90), 0.5));
        p.drawLine(QPointF(row.left() + half, row.center().y() - 8), QPointF(row.left() + half, row.center().y() + 8));
        p.setFont(sized(font(), 14));
        // Centres icon, gap and label as one group. A label 28 wide gives 14 + 6 + 28 = 48, so the
        // icon starts 24 left of the centre and the label 20 after the icon's start.
        const auto halfOf = [&](const QRect &box, const QString &icon, const QString &label) {
            const int textW = QFontMetrics(p.font()).horizontalAdvance(label);
            const int total = 14 + 6 + textW;
            const int x = box.center().x() - total / 2;
            drawAsset(p, QRect(x, box.center().y() - 7, 14, 14), icon);
            p.setPen(Qt::white);
            p.drawText(QRect(x + 20, box.top(), textW + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        };
        halfOf(like, post.isLiked ? QStringLiteral("like_s.png") : QStringLiteral("like.png"), QStringLiteral("赞"));
        halfOf(comment, QStringLiteral("comoment.png"), QStringLiteral("评论"));
        p.restore();
    }

    // Likers and comments.
    if (!_layout.box.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDark ? QColor(0x25, 0x27, 0x36) : QColor(0xF5, 0xF6, 0xFA));
        p.drawRoundedRect(QRectF(_layout.box), kBoxRadius, kBoxRadius);
        if (!_layout.likersIcon.isEmpty())
            AppIcon::paint(p, QStringLiteral("favorite_border"), QRectF(_layout.likersIcon), sub);
        for (int i = 0; i < _layout.likers.size(); ++i) {
            // Drawn only where no picture widget stands.
            if (i >= _likers.size() || !_likers.at(i))
                paintPlaceholderPortrait(p, _layout.likers.at(i), isDark, 6);
        }
        if (!_layout.divider.isEmpty()) {
            p.fillRect(QRectF(_layout.divider.left(), _layout.divider.top(), _layout.divider.width(), 0.5), theme.dividerColor);
        }
        if (!_layout.commentsIcon.isEmpty())
            AppIcon::paint(p, QStringLiteral("chat_bubble_outline"), QRectF(_layout.commentsIcon), sub);
        const QFont nameFont = sized(font(), kCommentPixels, QFont::Bold);
        const QFont timeFont = sized(font(), kCommentTimePixels);
        const QColor blue = linkBlue(this);
        // The layouts are built on first need: bind(), resizeEvent() and changeEvent() empty the
        // list, and the differing size brings it back here. They use the width that layoutFor()
        // measured with, so the line count matches the reserved height.
        if (_commentText.size() != _layout.comments.size()) {
            _commentText.clear();
            for (int i = 0; i < _layout.comments.size() && i < post.posterComments.size(); ++i)
                _commentText.append(std::shared_ptr<QTextLayout>(
                    commentLayout(commentLineOf(post.posterComments, post.posterComments.at(i)), font(),
                                  _layout.comments.at(i).text.width(), blue)
                        .release()));
        }
        for (int i = 0; i < _layout.comments.size() && i < post.posterComments.size(); ++i) {
            const MomentTileLayout::CommentRow &row = _layout.comments.at(i);
            const PosterComment &c = post.posterComments.at(i);
            // The line goes above each row but the first, so it appears only between comments.
            if (i > 0)
                p.fillRect(QRectF(row.row.left(), row.row.top(), row.row.width(), 0.5), theme.dividerColor);
            if (i >= _commentAvatars.size() || !_commentAvatars.at(i))
                paintPlaceholderPortrait(p, row.avatar, isDark, 6);
            p.setFont(nameFont);
            p.setPen(blue);
            p.drawText(row.name, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(nameFont).elidedText(c.nickName, Qt::ElideRight, row.name.width()));
            p.setFont(timeFont);
            p.setPen(sub);
            p.drawText(row.time, Qt::AlignRight | Qt::AlignVCenter, timeOf(c.createTime));
            p.setPen(theme.largeBodyColor);
            const QTextLayout &laid = *_commentText.at(i);
            for (int line = 0; line < laid.lineCount(); ++line) {
                const QTextLine l = laid.lineAt(line);
                l.draw(&p, QPointF(row.text.left(), row.text.top() + line * kCommentLineStep + (kCommentLineStep - l.height()) / 2 - l.y()));
            }
        }
    }

    // The hairline under the tile.
    p.fillRect(QRectF(kPadH, height() - 0.5, width() - 2 * kPadH, 0.5), theme.dividerColor);
}

// ---------------------------------------------------------------------------

MomentVideoCover::MomentVideoCover(QWidget *parent)
    : NetworkPictureWidget(parent)
{
    Spinner::Look look = Spinner::fitted(24);
    look.lineWidth = 2;
    look.color = QColor(255, 255, 255, 200);
    _spinner = new Spinner(look, this);
    _spinner->hide();
    // When the picture changes, look() may give another answer, so spinner and painting are
    // brought up to date.
    connect(this, &NetworkPictureWidget::pictureChanged, this, &MomentVideoCover::_sync);
}

MomentVideoCover::~MomentVideoCover() = default;

// An address that is not a network one is never requested. The requested size is 16:9 and twice
// the widest video of 360, which suits dense screens.
void MomentVideoCover::setCover(const QString &url)
{
    _cover = url;
    if (NetworkImageLoader::isNetworkUrl(url))
        requestPicture(url, QSize(720, 405));
    // Needed here as well, because without a request there may be no picture signal to wait for.
    _sync();
}

// A picture in hand wins over everything else. The film symbol stands for a cover that will not
// come: no address, not a network address, or a failed load. What remains is still loading.
MomentVideoCover::Look MomentVideoCover::look() const
{
    if (hasPicture())
        return Look::picture;
    if (_cover.isEmpty() || !NetworkImageLoader::isNetworkUrl(_cover) || hasFailed())
        return Look::film;
    return Look::loading;
}

void MomentVideoCover::_sync()
{
    _spinner->setVisible(look() == Look::loading);
    update();
}

void MomentVideoCover::resizeEvent(QResizeEvent *event)
{
    NetworkPictureWidget::resizeEvent(event);
    _spinner->move(rect().center() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
}

void MomentVideoCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Rounds the corners of everything painted below, the picture included.
    p.setClipPath(clip);
    // The dark ground shows while loading and behind the film symbol.
    p.fillRect(rect(), QColor(0x1C, 0x1D, 0x26));
    const Look shown = look();
    if (shown == Look::picture)
        paintPicture(p, QRectF(rect()), picture(), Qt::KeepAspectRatioByExpanding);
    // The play disc and the label need a loaded picture; the other two states return before them.
    if (shown == Look::film) {
        AppIcon::paint(p, QStringLiteral("movie"), QRectF(rect().center() - QPointF(20, 20), QSizeF(40, 40)),
                       QColor(255, 255, 255, 110));
        return;
    }
    if (shown == Look::loading)
        return;
    // The play disc and the label.
    const QRectF disc(rect().center() - QPointF(30, 30), QSizeF(60, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(disc);
    AppIcon::paint(p, QStringLiteral("play_arrow"), disc.adjusted(8, 8, -8, -8), Qt::white);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QString label = QStringLiteral("视频");
    // Adds the icon of 14, a gap of 4 and 6 of padding at either end. A label 24 wide makes a chip
    // of 54, with the text from 24 to 48.
    const int w = QFontMetrics(f).horizontalAdvance(label) + 14 + 4 + 12;
    const QRectF chip(8, height() - 8 - 22, w, 22);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(chip, 11, 11);
    AppIcon::paint(p, QStringLiteral("videocam"), QRectF(chip.left() + 6, chip.top() + 4, 14, 14), Qt::white);
    p.setPen(Qt::white);
    p.drawText(chip.adjusted(24, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
}
