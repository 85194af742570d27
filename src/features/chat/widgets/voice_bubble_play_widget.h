#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ClockTimer;
#include "core/common/provider_container.h"

// The content of a voice bubble: its length and a speaker that animates while it
// plays; a tap anywhere on it starts or stops playback through VoicePlayerManager.
class VoiceBubblePlayWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    static constexpr int kMaxExtra = 140;
    static constexpr int kBaseWidth = 80;
    static constexpr int kEarpieceExtra = 16;
    static constexpr int kPhaseMs = 400;

    using FileExists = std::function<bool(const QString &path)>;

    // What a message's content names: where to play from and how long it is.
    struct Parsed {
        QString source; // a local path or a web address; empty when there is none
        int seconds = 0;
        bool operator==(const Parsed &) const = default;
    };
    // Only the user's own rows may play a file on this machine: anybody else's local
    // path or file address is ignored, and any non-web address is taken as a path on
    // the service. A content whose length cannot be read keeps `previousSeconds`.
    [[nodiscard]] static Parsed parseContent(const QString &content, bool own, int previousSeconds,
                                             const FileExists &fileExists);
    [[nodiscard]] static QString normalizeAudioUrl(const QString &url, bool own);
    [[nodiscard]] static int widthFor(int seconds, bool earpiece);

    explicit VoiceBubblePlayWidget(ProviderContainer &ref, QWidget *parent = nullptr);
    ~VoiceBubblePlayWidget() override;

    void setMessage(const QString &messageId, const QString &content, bool own);

    [[nodiscard]] const QString &messageId() const { return _messageId; }
    [[nodiscard]] const QString &source() const { return _source; }
    [[nodiscard]] int seconds() const { return _seconds; }
    [[nodiscard]] bool isPlaying() const { return _playing; }
    // The speaker's frame: 0 mute, 1 down, 2 up (also at rest).
    [[nodiscard]] int phase() const { return _phase; }
    // The icon the speaker shows now.
    [[nodiscard]] QString waveIcon() const;
    [[nodiscard]] QString lengthText() const;
    [[nodiscard]] QSize sizeHint() const override;

    void togglePlay();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _parseContent();
    void _refresh();
    void _stopIfPlaying();
    void _startAnimation();
    void _stopAnimation();

    QPointer<ProviderContainer> _ref;
    QString _messageId;
    QString _content;
    bool _own = false;
    QString _source;
    int _seconds = 0;
    bool _playing = false;
    bool _earpiece = false;
    int _phase = 0;
    std::unique_ptr<ClockTimer> _ticker;
};
