#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

class ClockTimer;

// One playing effect: covers its window, lets every input through, plays its
// animation once and removes itself.
class GiftEffectEntry final : public QWidget {
    Q_OBJECT
public:
    GiftEffectEntry(QWidget *window, QString assetPath, int frameCount, double frameRate,
                    std::chrono::milliseconds lifetime);
    ~GiftEffectEntry() override;

    [[nodiscard]] QString assetPath() const { return _assetPath; }
    [[nodiscard]] int currentFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString _assetPath;
    int _frameCount;
    double _frameRate;
    std::chrono::milliseconds _startedAt;
    std::unique_ptr<ClockTimer> _ticker;
    std::unique_ptr<ClockTimer> _removal;
};

// Full-window effects for messages that are exactly one festive emoji.
class GiftEffectManager final {
public:
    // An effect stays at most this long, whatever its animation says.
    static constexpr std::chrono::milliseconds kMaxLifetime{8000};

    // Effect emoji -> its animation; exactly six.
    [[nodiscard]] static const QHash<QString, QString> &_effectMap();
    // Plays the effect when the trimmed text is exactly one effect emoji.
    static void checkAndTrigger(QWidget *context, const QString &text);
    // Plays one asset over the window of `context`; an asset that does not load shows nothing.
    static void show(QWidget *context, const QString &assetPath);
    // The effects now on the window of `context`.
    [[nodiscard]] static QList<GiftEffectEntry *> entries(const QWidget *context);
};

// The message ids a chat has already shown, so only messages that join later play
// effects: the first non-empty list is taken as seen.
class GiftEffectSeenIds final {
public:
    // The conversation's current list; true once the first non-empty list was taken.
    void listArrived(const QStringList &messageIds);
    // A row is being built: true when this id was not seen yet (it is seen from now on).
    [[nodiscard]] bool markBuilt(const QString &messageId);

private:
    bool _primed = false;
    QSet<QString> _seen;
};

// What the chat list does for a built row: marks it, and when it is new, checks its
// content after the current frame while the row is still on screen.
void triggerGiftEffectForRow(GiftEffectSeenIds &seen, QWidget *row, const QString &messageId,
                             const QString &content);
