#pragma once

#include "features/chat/models/chat_bubble_content.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

// The drawn content of the kinds that are not text, picture or video: a list of
// boxes laid out once per width. The row measures with it and paints the same list,
// so a card is never drawn taller than it was measured.
namespace ChatBubbleCards {

// Which colour a part takes; resolved at paint time from the theme and the row's side.
enum class Tone {
    title,      // white on own bubbles, else the theme's main text
    titleMuted, // a muted form of the title colour
    main,       // the theme's main text, on the cards' own frames
    mainMuted,
    grey,
    white,
    white54,
    white80,
    fixed, // `colour`
};

struct Item {
    enum class Kind {
        text,
        icon,     // a Material icon named by `text` in a tinted square (`fill`) when it has one
        divider,
        avatar,   // `text` is the address, `detail` the name for the fallback
        button,   // filled with `fill`, or outlined in `colour`
        card,     // the cards' own frame: rounded fill, thin border, soft shadow
        gradient, // the recharge card's header band
        strip,    // the recharge card's title strip
        picture,  // a sticker: `text` is the address
    };
    Kind kind = Kind::text;
    QRect rect;
    QString text;
    QString detail;
    int pixelSize = 14;
    int weight = QFont::Normal;
    int maxLines = 1;
    int align = Qt::AlignLeft | Qt::AlignVCenter;
    Tone tone = Tone::title;
    QColor colour;
    QColor fill;
    double radius = 0;
    bool outlined = false;
};

enum class Action { none, open, accept, reject, recall };

struct Target {
    QRect rect;
    Action action = Action::none;
};

struct Layout {
    QSize size;
    std::vector<Item> items;
    std::vector<Target> targets;
    [[nodiscard]] Action actionAt(QPoint pos) const;
    // Every text the content writes, in order (tests read what a card says).
    [[nodiscard]] QStringList texts() const;
};

// Whether the kind is drawn by this list.
[[nodiscard]] bool draws(ChatBubbleContent::Kind kind);
// The card's boxes from (0, 0), at most maxWidth wide.
[[nodiscard]] Layout layout(const ChatBubbleContent::Content &content, bool own, const QFont &base, int maxWidth);

struct Palette {
    bool dark = false;
    bool own = false;
    QColor primary;
};
// pictureOf gives a sticker's decoded picture, or a null image while it loads;
// failed tells whether its load failed.
struct Pictures {
    std::function<QImage(const QString &url, QSize size)> pictureOf;
    std::function<bool(const QString &url)> failed;
};
void paint(QPainter &p, QPoint origin, const Layout &layout, const Palette &palette, const QFont &base,
           const Pictures &pictures);

} // namespace ChatBubbleCards
