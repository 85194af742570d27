#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

// What the composer shows of the quoted message; all empty while nothing is quoted.
struct ChatInputQuote {
    QString text;
    // A web address or a local file the chat screen resolved for the user's own message.
    QString mediaUrl;
    QString senderName;

    [[nodiscard]] bool isShown() const { return !text.isEmpty() || !mediaUrl.isEmpty(); }
    bool operator==(const ChatInputQuote &) const = default;
};

// The strip above the composer's field that names the quoted message, with a close mark.
class ChatQuotePreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kThumb = 28;

    explicit ChatQuotePreview(QWidget *parent = nullptr);

    void setQuote(const ChatInputQuote &quote);
    [[nodiscard]] const ChatInputQuote &quote() const { return _quote; }
    // Desktop: the reply icon, the line along the bottom edge and a hand cursor on the close mark.
    void setDesktop(bool desktop);

    // The label before the quoted text: "引用 " + sender + ": ".
    [[nodiscard]] QString label() const;
    [[nodiscard]] QRect closeRect() const;
    [[nodiscard]] bool showsPlayBadge() const;
    [[nodiscard]] bool showsThumbnail() const { return _thumb.has_value(); }
    // Whether the thumbnail failed (or cannot load) and the fallback square is drawn.
    [[nodiscard]] bool showsThumbnailFallback() const;

    [[nodiscard]] QSize sizeHint() const override { return {240, kHeight}; }

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void loadThumbnail();

    ChatInputQuote _quote;
    bool _desktop = false;
    std::optional<QImage> _thumb;
    bool _thumbFailed = false;
    int _generation = 0;
};
