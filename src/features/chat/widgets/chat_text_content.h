#pragma once

#include "features/chat/widgets/selection_with_custom_long_press.h"

#include <QFont>
#include <QHash>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class LottieEmojiWidget;
struct TextRun;
struct AppThemeExtension;

// The text of a text bubble: the message shown as plain text (never markup) with the
// client's emoji inline as small animations, selectable, with the long press that opens
// the message menu. Setting the same message again keeps each emoji's state.
class ChatTextContent final : public SelectionWithCustomLongPress, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    struct Style {
        QFont font;
        QColor color;
    };

    explicit ChatTextContent(QWidget *parent = nullptr);
    ~ChatTextContent() override;

    // 14 px in the bubble font list, white on own messages, the main text colour on others.
    [[nodiscard]] static Style defaultStyle(bool isSelf, const AppThemeExtension &theme);
    [[nodiscard]] static QFont defaultFont();
    // The size a view of `text` in `font` takes at most `maxWidth` wide, without a widget:
    // the same document and fit as the view itself.
    [[nodiscard]] static QSize measure(const QString &text, const QFont &font, int maxWidth);
    // Own: white at 38 %; others: the primary colour at 40 % (dark) or 25 % (light).
    static void selectionColorsFor(bool isSelf, const AppThemeExtension &theme, QColor &selection, QColor &handle);

    // ChatBubble._buildTextContent: shows `text` of message `messageId`.
    void setContent(const QString &messageId, const QString &text, bool isSelf, const AppThemeExtension &theme);
    void setContent(const QString &messageId, const QString &text, const Style &style);

    [[nodiscard]] QString messageId() const { return _messageId; }
    [[nodiscard]] QString text() const { return _text; }
    // The inline emoji by identity (message id, "_emoji_", index); null when absent.
    [[nodiscard]] LottieEmojiWidget *emoji(const QString &identity) const;
    [[nodiscard]] QStringList emojiIdentities() const;
    // Where an emoji was last drawn, in this widget's coordinates.
    [[nodiscard]] QRect emojiRect(const QString &identity) const;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

protected:
    QSize measuredSize(int maxWidth) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    LottieEmojiWidget *emojiAt(QPoint viewportPos) const;
    void rebuild();
    // Fills `doc` with the runs of `text`; `objectFor` names the inline object of an emoji run,
    // or gives nothing to show the run as its text.
    static void fill(QTextDocument *doc, const QString &text, const Style &style,
                     const std::function<std::optional<QString>(const TextRun &)> &objectFor);
    void tick();

    QString _messageId;
    QString _text;
    Style _style;
    QHash<QString, std::shared_ptr<LottieEmojiWidget>> _emoji;
    QString _pressedEmoji;
    std::unique_ptr<ClockTimer> _ticker;
};
