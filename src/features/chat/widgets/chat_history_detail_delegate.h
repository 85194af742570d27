#pragma once

#include "features/chat/models/chat_history_detail_rules.h"
#include "shared/widgets/list_row_painting.h"

#include <QStyledItemDelegate>

#include <utility>

struct AppThemeExtension;

// Paints one item of a merged chat record: the sender in small grey type over the content
// drawn by kind. Measures and hit-tests without widgets; pictures come from the shared cache.
class ChatHistoryDetailDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;  // the list's margin
    static constexpr int kSpacing = 16; // between entries
    static constexpr int kNameGap = 4;
    static constexpr int kNamePx = 12;
    static constexpr int kTextPx = 15;
    static constexpr int kVoiceWidth = 120;
    static constexpr int kVoiceHeight = 40;
    static constexpr int kFileHeight = 48;
    static constexpr int kFileMaxWidth = 240;
    static constexpr int kCardHeight = 92;

    explicit ChatHistoryDetailDelegate(QObject *parent = nullptr);

    // The entry's height at the list's width, its spacing below included.
    [[nodiscard]] int heightOf(const ChatHistoryDetailRules::Item &item, int width, const QFont &font) const;
    // Where the content stands inside the entry's rect: what a tap lands on.
    [[nodiscard]] QRect contentRect(const ChatHistoryDetailRules::Item &item, const QRect &entry,
                                    const QFont &font) const;
    void paintItem(QPainter &p, const QRect &entry, const ChatHistoryDetailRules::Item &item, const QFont &font,
                   const QColor &textColor, const AppThemeExtension &ext) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The voice source that shows the pause mark; empty for none.
    void setPlayingSource(QString source) { _playing = std::move(source); }
    [[nodiscard]] const QString &playingSource() const { return _playing; }
    // Whether the last paints drew a picture that is still loading; cleared by the call.
    [[nodiscard]] bool takeSawLoading() const { return std::exchange(_sawLoading, false); }
    void advanceSpinner() { _spinAngle = (_spinAngle + 30) % 360; }

signals:
    // A picture arrived in the cache: the rows in view may show it now.
    void pictureLoaded();

private:
    enum class Picture { ready, loading, failed };
    [[nodiscard]] Picture picture(const QString &source, QSize decode, QImage &out) const;
    [[nodiscard]] int textWidth(int width) const;

    void paintText(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item, const QFont &font,
                   const QColor &textColor) const;
    void paintImage(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item) const;
    void paintVideo(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item, const QFont &font) const;
    void paintVoice(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item, const QFont &font,
                    const QColor &textColor) const;
    void paintSticker(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item) const;
    void paintFile(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item, const QFont &font,
                   const QColor &textColor) const;
    void paintCard(QPainter &p, const QRect &box, const ChatHistoryDetailRules::Item &item, const QFont &font,
                   const QColor &textColor, const AppThemeExtension &ext) const;

    mutable RowPictures _pictures;
    QString _playing;
    mutable bool _sawLoading = false;
    int _spinAngle = 0;
};
