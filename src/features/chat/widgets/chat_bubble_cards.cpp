/*
 * Turns a message's content into a flat list of boxes and click targets, then paints that list.
 * layout() settles a width, hands the content to one function by kind, and returns the Layout its
 * Builder has filled; paint() walks the items in list order, so later items cover earlier ones.
 * Sizes are fixed at layout while most colours stay tones until paint(), so both calls need the
 * same base font. actionAt() matches a point against the targets, which use the items'
 * coordinates, measured from the content's top left.
 */
#include "features/chat/widgets/chat_bubble_cards.h"

#include "core/theme/app_icon.h"
#include "shared/widgets/avatar_widget.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>

namespace ChatBubbleCards {

using ChatBubbleContent::Content;
using ChatBubbleContent::InviteAction;
using ChatBubbleContent::Kind;

namespace {

// Inner margin of the kinds that draw their own frame; the frameless ones start at x = 0 and have
// no margin of their own.
constexpr int kPad = 12;
constexpr int kAvatar = 40;
constexpr int kButtonHeight = 30;

// Both the measuring helpers and paint() get their fonts here, so a box measured for a size and
// weight fits the text drawn with them. The pixel size replaces whatever size the base font
// carries.
QFont fontOf(const QFont &base, int pixelSize, int weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

int lineHeight(const QFont &base, int pixelSize, int weight = QFont::Normal)
{
    return QFontMetrics(fontOf(base, pixelSize, weight)).height();
}

int textWidth(const QFont &base, int pixelSize, int weight, const QString &text)
{
    // The extra pixel gives slack for rounding: paint() elides a text wider than its box, and a
    // box of exactly the measured advance could lose its last letters.
    return QFontMetrics(fontOf(base, pixelSize, weight)).horizontalAdvance(text) + 1;
}

// Builds the list top to bottom.
struct Builder {
    // Held by reference, so the base font must outlive the builder; layout() keeps its builder
    // only for the length of the call.
    const QFont &base;
    Layout out;

    Item &add(Item item)
    {
        out.items.push_back(std::move(item));
        // The reference holds only until the next add() or cardFrame(), because growing the vector
        // or inserting at its front moves the items.
        return out.items.back();
    }
    int text(const QRect &r, const QString &t, int px, int weight, Tone tone, int align = Qt::AlignLeft | Qt::AlignVCenter,
             int maxLines = 1)
    {
        Item i;
        i.kind = Item::Kind::text;
        i.rect = r;
        i.text = t;
        i.pixelSize = px;
        i.weight = weight;
        i.tone = tone;
        i.align = align;
        i.maxLines = maxLines;
        add(i);
        // QRect::bottom() is y + height - 1, so one is added to give the first free row: a box at
        // y 12 with height 20 has bottom 31 and returns 32. Callers chain their next y from this.
        return r.bottom() + 1;
    }
    // With no valid fill, paint() draws no square and the glyph takes the whole rect. The colour
    // counts only with Tone::fixed; other tones ignore it.
    void icon(const QRect &r, const QString &name, Tone tone, QColor colour = {}, QColor fill = {}, double radius = 8)
    {
        Item i;
        i.kind = Item::Kind::icon;
        i.rect = r;
        i.text = name;
        i.tone = tone;
        i.colour = colour;
        i.fill = fill;
        i.radius = radius;
        add(i);
    }
    void divider(int y, int left, int right, Tone tone)
    {
        Item i;
        i.kind = Item::Kind::divider;
        i.rect = QRect(left, y, right - left, 1);
        i.tone = tone;
        add(i);
    }
    // A text of up to maxLines lines inside width: its height.
    [[nodiscard]] int wrappedHeight(const QString &t, int px, int width, int maxLines) const
    {
        // Measures at normal weight with the wrap flags paint() uses for multi-line text. A bolder
        // item would wrap differently from the height returned here.
        const QFontMetrics fm(fontOf(base, px));
        const int h = fm.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX), Qt::TextWordWrap | Qt::TextWrapAnywhere, t)
                          .height();
        // The lower bound gives even an empty text one line, and the upper one cuts long texts:
        // with 15 px lines and maxLines 2, a text of 45 px gets 30.
        return std::clamp(h, fm.height(), maxLines * fm.lineSpacing());
    }
};

void cardFrame(Builder &b, QSize size, double radius = 12)
{
    Item frame;
    frame.kind = Item::Kind::card;
    frame.rect = QRect(QPoint(0, 0), size);
    frame.radius = radius;
    // The frame needs the final height, so it is made after the parts but has to be painted before
    // them. At the front it lies under the parts, and the rounded clip paint() sets for it then
    // applies to all of them.
    b.out.items.insert(b.out.items.begin(), frame);
    b.out.size = size;
}

void contactCard(Builder &b, const Content &c, int width)
{
    const bool group = c.kind == Kind::groupCard;
    int y = kPad;
    const QRect avatar(kPad, y, kAvatar, kAvatar);
    if (!c.avatar.isEmpty()) {
        Item i;
        i.kind = Item::Kind::avatar;
        i.rect = avatar;
        i.text = c.avatar;
        i.detail = c.title;
        b.add(i);
    } else {
        // A radius of half the side turns the tinted square into a circle.
        b.icon(avatar, group ? QStringLiteral("groups") : QStringLiteral("person"), Tone::fixed, QColor(0xFF4F81FF),
               QColor(0xFFDCE7FF), kAvatar / 2.0);
    }
    // Like bottom(), QRect::right() is one short of the edge: the avatar covers x 12 to 51, so the
    // title starts at 51 + 1 + 10 = 62.
    const int left = avatar.right() + 1 + 10;
    b.text(QRect(left, y, width - left - kPad, kAvatar), c.title, 14, QFont::Bold, Tone::main);
    y = avatar.bottom() + 1 + 10;
    b.divider(y, kPad, width - kPad, Tone::mainMuted);
    y += 1 + 6;
    y = b.text(QRect(kPad, y, width - 2 * kPad, lineHeight(b.base, 10)), c.label, 10, QFont::Normal, Tone::mainMuted);
    cardFrame(b, QSize(width, y + 8));
    // Must follow cardFrame(), which sets the size this target covers.
    b.out.targets.push_back({QRect(QPoint(0, 0), b.out.size), Action::open});
}

void invitation(Builder &b, const Content &c, int width)
{
    int y = kPad;
    // The texts stand left of the avatar: a width of 260 leaves 260 - 24 - 40 - 10 = 186 for them.
    const int columnWidth = width - 2 * kPad - kAvatar - 10;
    const int titleH = lineHeight(b.base, 14, QFont::Bold);
    b.text(QRect(kPad, y, columnWidth, titleH), c.title, 14, QFont::Bold, Tone::main);
    const int lineH = b.wrappedHeight(c.detail, 11, columnWidth, 2);
    // Aligned to the top, so a detail of one or two lines starts right under the title.
    b.text(QRect(kPad, y + titleH + 4, columnWidth, lineH), c.detail, 11, QFont::Normal, Tone::mainMuted,
           Qt::AlignLeft | Qt::AlignTop, 2);
    Item avatar;
    avatar.kind = Item::Kind::avatar;
    avatar.rect = QRect(width - kPad - kAvatar, y, kAvatar, kAvatar);
    avatar.text = c.avatar;
    avatar.detail = c.title;
    b.add(avatar);
    // The taller of avatar and text column decides where the next part starts. With a title of 18
    // and a detail of 30 the column is 52, so y moves by 62 instead of 50.
    y += std::max(kAvatar, titleH + 4 + lineH) + 10;

    // Adds the drawn button and its target with the same rect, so the clickable area is the
    // visible one.
    const auto button = [&](const QRect &r, const QString &label, QColor colour, bool filled, Action action) {
        Item i;
        i.kind = Item::Kind::button;
        i.rect = r;
        i.text = label;
        i.pixelSize = 12;
        i.colour = colour;
        i.fill = filled ? colour : QColor();
        i.outlined = !filled;
        i.radius = 6;
        b.add(i);
        b.out.targets.push_back({r, action});
    };
    // A status text takes precedence over the buttons, and an invitation showing one has no
    // targets. With neither text nor action the divider follows directly.
    if (!c.invite.text.isEmpty()) {
        y = b.text(QRect(kPad, y, width - 2 * kPad, kButtonHeight), c.invite.text, 12, QFont::Medium, Tone::mainMuted,
                   Qt::AlignCenter) + 6;
    } else if (c.invite.action == InviteAction::recall) {
        button(QRect(kPad, y, width - 2 * kPad, kButtonHeight), QStringLiteral("撤回邀请"), QColor(0xFFFF5252), false,
               Action::recall);
        y += kButtonHeight + 10;
    } else if (c.invite.action == InviteAction::answer) {
        const int w = (width - 2 * kPad - 10) / 2;
        button(QRect(kPad, y, w, kButtonHeight), QStringLiteral("同意"), QColor(0xFF3877FF), true, Action::accept);
        // Placed from the right edge, so an odd pixel left by the halving goes into the gap: at
        // width 261 both buttons are 113 wide and 11 apart.
        button(QRect(width - kPad - w, y, w, kButtonHeight), QStringLiteral("拒绝"), QColor(0xFF9E9E9E), false,
               Action::reject);
        y += kButtonHeight + 10;
    }
    b.divider(y, kPad, width - kPad, Tone::mainMuted);
    y += 1 + 6;
    y = b.text(QRect(kPad, y, width - 2 * kPad, lineHeight(b.base, 10)), c.label, 10, QFont::Normal, Tone::mainMuted);
    // No target is added for the whole card, so a click beside the buttons yields Action::none.
    cardFrame(b, QSize(width, y + 8));
}

// Has no frame of its own and uses the title tones, which turn white on the user's own bubble.
void forwardRecord(Builder &b, const Content &c, int width)
{
    int y = 0;
    y = b.text(QRect(0, y, width, lineHeight(b.base, 14, QFont::Bold)), c.title, 14, QFont::Bold, Tone::title) + 6;
    const int lineH = lineHeight(b.base, 11);
    // Every preview line given gets its own row, so the height grows with their number; a line too
    // long for the width is elided in paint(), not wrapped.
    for (const QString &line : c.previewLines)
        y = b.text(QRect(0, y, width, lineH), line, 11, QFont::Normal, Tone::titleMuted) + 2;
    y += 6;
    b.divider(y, 0, width, Tone::titleMuted);
    y += 1 + 6;
    const int footH = lineHeight(b.base, 10);
    b.text(QRect(0, y, width / 2, footH), c.label, 10, QFont::Normal, Tone::titleMuted);
    if (!c.footerRight.isEmpty())
        b.text(QRect(width / 2, y, width - width / 2, footH), c.footerRight, 10, QFont::Normal, Tone::titleMuted,
               Qt::AlignRight | Qt::AlignVCenter);
    // The foot's height is added once, since label and right-hand text share one row.
    b.out.size = QSize(width, y + footH);
    b.out.targets.push_back({QRect(QPoint(0, 0), b.out.size), Action::open});
}

void purchase(Builder &b, const Content &c, int width, bool vip)
{
    const int box = 36;
    const QColor tint = vip ? QColor(0xFFFFB300) : QColor(0xFF3877FF);
    QColor tintFill = tint;
    // QColor's constructor from an RGB number ignores the alpha byte, so the translucency has to
    // be set separately.
    tintFill.setAlphaF(0.15);
    b.icon(QRect(0, 0, box, box), vip ? QStringLiteral("workspace_premium") : QStringLiteral("star"), Tone::fixed, tint,
           tintFill);
    const int left = box + 10;
    const int titleH = lineHeight(b.base, 13, QFont::Bold);
    // Includes the 2 px gap above the detail; the box below subtracts it again.
    const int detailH = c.detail.isEmpty() ? 0 : lineHeight(b.base, 11) + 2;
    // Centres the texts against the 36 px icon, without going above the top when they are taller.
    // Heights of 17 and 16 give (36 - 33) / 2 = 1; 22 and 20 give 0, and the next line then starts
    // the divider from 42 instead of 36.
    const int top = std::max(0, (box - titleH - detailH) / 2);
    b.text(QRect(left, top, width - left, titleH), c.title, 13, QFont::Bold, Tone::title);
    if (!c.detail.isEmpty())
        b.text(QRect(left, top + titleH + 2, width - left, detailH - 2), c.detail, 11, QFont::Normal, Tone::titleMuted);
    int y = std::max(box, top + titleH + detailH) + 10;
    b.divider(y, 0, width, Tone::titleMuted);
    y += 1 + 6;
    const int priceH = lineHeight(b.base, 12, QFont::Bold);
    // The label may run 30 px past the middle, into the price's box. At width 240 it spans 0 to
    // 150 and the price 120 to 240, but the price is aligned right.
    b.text(QRect(0, y, width / 2 + 30, priceH), c.label, 10, QFont::Normal, Tone::titleMuted);
    // Built by hand because Builder::text() takes no colour, and Tone::fixed reads it from the
    // item.
    Item price;
    price.kind = Item::Kind::text;
    price.rect = QRect(width / 2, y, width - width / 2, priceH);
    price.text = u'¥' + c.price;
    price.pixelSize = 12;
    price.weight = QFont::Bold;
    price.tone = Tone::fixed;
    price.colour = QColor(0xFFFF5722);
    price.align = Qt::AlignRight | Qt::AlignVCenter;
    b.add(price);
    b.out.size = QSize(width, y + priceH);
}

void recharge(Builder &b, const Content &c, int width)
{
    const int bandH = 72;
    Item band;
    band.kind = Item::Kind::gradient;
    band.rect = QRect(0, 0, width, bandH);
    b.add(band);
    b.icon(QRect(kPad, (bandH - 40) / 2, 40, 40), QStringLiteral("account_balance_wallet"), Tone::white, {},
           QColor(255, 255, 255, 0x40), 10);
    const int left = kPad + 40 + 12;
    const int priceH = lineHeight(b.base, 18, QFont::Bold);
    const int coinsH = c.detail.isEmpty() ? 0 : lineHeight(b.base, 12) + 2;
    // The coins' height is 0 without a detail, so the price alone is centred. Heights of 24 and 18
    // give (72 - 42) / 2 = 15.
    const int top = (bandH - priceH - coinsH) / 2;
    b.text(QRect(left, top, width - left - kPad, priceH), u'¥' + c.price, 18, QFont::Bold, Tone::white);
    if (!c.detail.isEmpty())
        b.text(QRect(left, top + priceH + 2, width - left - kPad, coinsH - 2), c.detail, 12, QFont::Normal, Tone::white80);
    // The 14 px spread evenly, as the title is centred vertically over the whole strip.
    const int stripH = lineHeight(b.base, 11) + 14;
    Item strip;
    strip.kind = Item::Kind::strip;
    strip.rect = QRect(0, bandH, width, stripH);
    b.add(strip);
    b.text(QRect(kPad, bandH, width - 2 * kPad, stripH), c.title, 11, QFont::Normal, Tone::grey);
    // The band and strip are plain rectangles; the clip of this frame rounds their outer corners.
    cardFrame(b, QSize(width, bandH + stripH), 10);
}

void file(Builder &b, const Content &c, bool own, int most)
{
    const int box = 40;
    const int left = box + 10;
    const int textW = std::max(textWidth(b.base, 13, QFont::Bold, c.title), textWidth(b.base, 10, QFont::Normal, c.detail));
    // The width follows the longer text, between 150 and the limit. std::clamp needs its upper
    // bound to be no less than the lower, hence the max: a limit of 120 still gives 150.
    const int width = std::clamp(left + textW, 150, std::max(150, most));
    // The one place where the row's side is fixed at layout instead of paint, so a file laid out
    // for one side keeps these colours whatever Palette::own says.
    b.icon(QRect(0, 0, box, box), QStringLiteral("insert_drive_file"), Tone::fixed,
           own ? QColor(Qt::white) : QColor(0xFF3877FF), own ? QColor(255, 255, 255, 0x40) : QColor(0xFFDCE7FF));
    const int nameH = lineHeight(b.base, 13, QFont::Bold);
    const int detailH = lineHeight(b.base, 10);
    const int top = (box - nameH - detailH - 2) / 2;
    b.text(QRect(left, top, width - left, nameH), c.title, 13, QFont::Bold, Tone::title);
    b.text(QRect(left, top + nameH + 2, width - left, detailH), c.detail, 10, QFont::Normal, Tone::titleMuted);
    b.out.size = QSize(width, box);
}

void callRecord(Builder &b, const Content &c, int most)
{
    // At least 18, so the icon fits even when the font is smaller.
    const int lineH = std::max(18, lineHeight(b.base, 13));
    // The icon and its 6 px gap take 24. With a limit of 200, a text of 230 gets 176 and is elided
    // when painted.
    const int textW = std::min(textWidth(b.base, 13, QFont::Normal, c.text), std::max(1, most - 24));
    b.icon(QRect(0, (lineH - 18) / 2, 18, 18), c.video ? QStringLiteral("videocam") : QStringLiteral("phone"),
           Tone::title);
    b.text(QRect(24, 0, textW, lineH), c.text, 13, QFont::Normal, Tone::title);
    b.out.size = QSize(24 + textW, lineH);
    b.out.targets.push_back({QRect(QPoint(0, 0), b.out.size), Action::open});
}

void sticker(Builder &b, const Content &c)
{
    // Takes no width limit: the square has the same size in every row.
    const int s = ChatBubbleContent::kStickerSize;
    Item i;
    i.kind = Item::Kind::picture;
    i.rect = QRect(0, 0, s, s);
    i.text = c.source;
    b.add(i);
    b.out.size = QSize(s, s);
}

QColor toneColour(const Item &item, const Palette &p)
{
    const QColor main = p.dark ? QColor(Qt::white) : QColor(0xFF222438);
    const auto muted = [](QColor c) {
        c.setAlphaF(0.6);
        return c;
    };
    // Title tones sit on the bubble and turn white on the user's own side; main tones sit on the
    // cards' own frames and follow the theme alone.
    const QColor title = p.own ? QColor(Qt::white) : main;
    switch (item.tone) {
    case Tone::title:
        return title;
    case Tone::titleMuted:
        return muted(title);
    case Tone::main:
        return main;
    case Tone::mainMuted:
        return muted(main);
    case Tone::grey:
        return p.dark ? QColor(0x99, 0x9B, 0xB0) : QColor(0x8A, 0x8C, 0x99);
    case Tone::white:
        return Qt::white;
    case Tone::white54:
        return QColor(255, 255, 255, 138);
    case Tone::white80:
        return QColor(255, 255, 255, 204);
    case Tone::fixed:
        return item.colour;
    }
    return title;
}

} // namespace

Action Layout::actionAt(QPoint pos) const
{
    // Buttons lie over the card's own target: the last one containing the point wins.
    for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
        if (it->rect.contains(pos))
            return it->action;
    }
    // Also the result for kinds that add no targets, such as files, stickers and purchases.
    return Action::none;
}

QStringList Layout::texts() const
{
    QStringList out;
    for (const Item &i : items) {
        // Icon names and avatar addresses also live in `text`, so the kind decides what counts as
        // writing. The strings are complete, since shortening happens only in paint().
        if (i.kind == Item::Kind::text || i.kind == Item::Kind::button)
            out << i.text;
    }
    return out;
}

// Keep in step with the switch in layout(): a kind accepted here but not handled there would get
// an empty item list and an invalid size.
bool draws(Kind kind)
{
    switch (kind) {
    case Kind::sticker:
    case Kind::file:
    case Kind::userCard:
    case Kind::groupCard:
    case Kind::invite:
    case Kind::forwardRecord:
    case Kind::vipCard:
    case Kind::numberCard:
    case Kind::rechargeCard:
    case Kind::callRecord:
        return true;
    default:
        return false;
    }
}

Layout layout(const Content &content, bool own, const QFont &base, int maxWidth)
{
    Builder b{base, {}};
    // A floor of 80 keeps the text columns positive: an invitation 80 wide still has 80 - 74 = 6
    // px for its title.
    const int most = std::max(80, maxWidth);
    switch (content.kind) {
    case Kind::userCard:
    case Kind::groupCard:
        contactCard(b, content, std::min(ChatBubbleContent::kCardWidth, most));
        break;
    case Kind::invite:
        invitation(b, content, std::min(ChatBubbleContent::kWideCardWidth, most));
        break;
    case Kind::forwardRecord:
        forwardRecord(b, content, std::min(ChatBubbleContent::kCardWidth, most));
        break;
    case Kind::vipCard:
    case Kind::numberCard:
        purchase(b, content, std::min(ChatBubbleContent::kCardWidth, most), content.kind == Kind::vipCard);
        break;
    case Kind::rechargeCard:
        recharge(b, content, std::min(ChatBubbleContent::kWideCardWidth, most));
        break;
    case Kind::file:
        file(b, content, own, std::min(ChatBubbleContent::kCardWidth, most));
        break;
    case Kind::callRecord:
        callRecord(b, content, most);
        break;
    case Kind::sticker:
        sticker(b, content);
        break;
    default:
        break;
    }
    return b.out;
}

void paint(QPainter &p, QPoint origin, const Layout &layout, const Palette &palette, const QFont &base,
           const Pictures &pictures)
{
    p.save();
    // Items keep their layout coordinates; a click position has to be reduced by the same origin
    // before it goes to actionAt().
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Item &item : layout.items) {
        const QRectF r(item.rect);
        switch (item.kind) {
        case Item::Kind::card: {
            // A soft shadow: a few widening translucent outlines under the frame.
            p.setBrush(Qt::NoBrush);
            // Pens 6, 4 and 2 px wide overlap, so the shadow is darkest at the edge. It is drawn
            // before the clip and reaches up to 3 px outside the frame, 4 px below it.
            for (int i = 3; i >= 1; --i) {
                p.setPen(QPen(QColor(0, 0, 0, palette.dark ? 10 : 7), 2.0 * i));
                p.drawRoundedRect(r.translated(0, 1), item.radius, item.radius);
            }
            p.setPen(QPen(palette.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 18), 1));
            p.setBrush(palette.dark ? QColor(0xFF2C2D43) : QColor(Qt::white));
            // Half a pixel inwards puts the 1 px pen on pixel centres, which keeps the border
            // sharp and inside the rect.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), item.radius, item.radius);
            QPainterPath clip;
            clip.addRoundedRect(r, item.radius, item.radius);
            // Not undone until the final restore(), so it holds for every item after the frame.
            p.setClipPath(clip, Qt::IntersectClip);
            break;
        }
        case Item::Kind::gradient: {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, QColor(0xFF4F8CFF));
            g.setColorAt(1, QColor(0xFF38CFAB));
            p.fillRect(r, g);
            break;
        }
        case Item::Kind::strip:
            p.fillRect(r, palette.dark ? QColor(0xFF2A2D45) : QColor(Qt::white));
            break;
        case Item::Kind::divider:
            p.fillRect(r, [&] {
                QColor c = toneColour(item, palette);
                // Replaces the tone's own alpha, so a muted and a plain tone give the same line.
                c.setAlphaF(0.15);
                return c;
            }());
            break;
        case Item::Kind::icon: {
            QRectF glyph = r;
            if (item.fill.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(item.fill);
                p.drawRoundedRect(r, item.radius, item.radius);
                // A fifth is left free on each side: a 40 px square holds a 24 px glyph.
                glyph = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
            }
            AppIcon::paint(p, item.text, glyph, toneColour(item, palette));
            break;
        }
        case Item::Kind::avatar: {
            // Only addresses starting with "http", which includes https, are looked up. Testing
            // pictureOf first matters because calling an empty std::function throws.
            const QImage picture = item.text.startsWith(QLatin1String("http")) && pictures.pictureOf
                ? pictures.pictureOf(item.text, OrvaneAvatar::decodeSizeFor(item.rect.width()))
                : QImage();
            // Saved so the avatar's rounded clip ends with it and the card's clip is back for the
            // next item.
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(r, 0.2 * r.width(), 0.2 * r.width());
            p.setClipPath(clip, Qt::IntersectClip);
            // A null picture, as while loading, leaves the fallback drawn from the name in
            // `detail`.
            if (!picture.isNull())
                p.drawImage(r, picture);
            else
                OrvaneAvatar::paintFallback(p, r, item.detail, false, palette.primary, base);
            p.restore();
            break;
        }
        case Item::Kind::button: {
            p.setPen(item.outlined ? QPen(item.colour, 1) : QPen(Qt::NoPen));
            p.setBrush(item.outlined ? QBrush(Qt::NoBrush) : QBrush(item.fill));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), item.radius, item.radius);
            p.setPen(item.outlined ? item.colour : QColor(Qt::white));
            p.setFont(fontOf(base, item.pixelSize, QFont::Medium));
            p.drawText(r, Qt::AlignCenter, item.text);
            break;
        }
        case Item::Kind::picture: {
            // Asks for twice the box's size, which leaves detail to spare on high-density screens.
            const QImage picture = pictures.pictureOf ? pictures.pictureOf(item.text, item.rect.size() * 2) : QImage();
            if (!picture.isNull()) {
                // Fits the whole picture in the box and centres it: 300 by 150 in a box of 120
                // becomes 120 by 60.
                const QSize s = picture.size().scaled(item.rect.size(), Qt::KeepAspectRatio);
                p.drawImage(QRect(item.rect.center() - QPoint(s.width() / 2, s.height() / 2), s), picture);
            } else if (pictures.failed && pictures.failed(item.text)) {
                // Shown only after a failed load; while the picture is still loading the box stays
                // empty.
                AppIcon::paint(p, QStringLiteral("emoji_emotions"), QRectF(r.center() - QPointF(20, 20), QSizeF(40, 40)),
                               QColor(0xFFFF9800));
            }
            break;
        }
        case Item::Kind::text: {
            const QFont f = fontOf(base, item.pixelSize, item.weight);
            p.setFont(f);
            p.setPen(toneColour(item, palette));
            const QFontMetrics fm(f);
            if (item.maxLines <= 1) {
                p.drawText(r, item.align, fm.elidedText(item.text, Qt::ElideRight, item.rect.width()));
            } else {
                const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
                QString shown = item.text;
                // The 10000 px of extra height let the text be measured beyond its box, so
                // overflow can be detected.
                if (fm.boundingRect(item.rect.adjusted(0, 0, 0, 10000), flags, shown).height() > item.rect.height())
                    shown = fm.elidedText(shown, Qt::ElideRight, item.rect.width() * item.maxLines - fm.averageCharWidth());
                p.save();
                // Eliding to the summed line widths is an estimate, since wrapping leaves gaps at
                // line ends. For two lines of 186 with 6 px characters it allows 366; the clip
                // cuts off whatever still runs over.
                p.setClipRect(r, Qt::IntersectClip);
                p.drawText(r, item.align | flags, shown);
                p.restore();
            }
            break;
        }
        }
    }
    p.restore();
}

} // namespace ChatBubbleCards
