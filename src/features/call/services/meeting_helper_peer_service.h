#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The meeting page's screen share: a local peer that answers the page's offer with the captured
// screen. There is no signalling server: the offer and the answer, with every candidate inside
// the answer, are the whole exchange. One per window; the screen is asked for once and kept
// until a stop.
class MeetingHelperPeerService final : public QObject {
    Q_OBJECT
public:
    // The longest an answer waits for its candidates.
    static constexpr std::chrono::seconds kGatheringCap{3};
    // The longest a stop waits for the page to hear that its audio channel closed.
    static constexpr std::chrono::seconds kChannelCloseCap{1};

    // What the page's audio channel would be told about the shared sound; nothing on this
    // platform captures desktop sound, so none is ever held.
    struct AudioFormat {
        std::optional<double> sampleRate;
        std::optional<int> channels;
        std::optional<bool> isNonInterleaved;
    };

    [[nodiscard]] static MeetingHelperPeerService &instance();
    explicit MeetingHelperPeerService(QObject *parent = nullptr);
    ~MeetingHelperPeerService() override;

    // {"sdp": the answer with its candidates, "type": "answer"}; fails when the screen cannot be
    // captured, the offer has no video to send it on, the engine refuses a step, or a stop
    // came meanwhile.
    QCoro::Task<QJsonObject> handleLocalSdpExchange(QString sdp, QString type);
    // Lets go of everything held; never fails.
    QCoro::Task<> stopScreenShare();

    // {"type":"metadata","sampleRate":…,"channels":…,"isNonInterleaved":…}, written without spaces.
    [[nodiscard]] static QString metadataText(const AudioFormat &format);

    [[nodiscard]] bool holdsStream() const { return _stream != nullptr; }
    [[nodiscard]] webrtc::PeerConnection *connection() const { return _pc.get(); }
    [[nodiscard]] const std::shared_ptr<webrtc::DataChannel> &audioChannel() const { return _audioChannel; }

private:
    QCoro::Task<QJsonObject> _exchange(quint64 generation, QString sdp, QString type);
    void _onDataChannel(std::shared_ptr<webrtc::DataChannel> channel);
    void _sendCachedMetadata();
    void _startAudioEventListener(webrtc::DataChannel *channel);
    void _stopAndroidService() {}
    void _closeConnection();
    // Throws when a stop, or a later exchange, took over since `generation`.
    void _checkCurrent(quint64 generation) const;

    std::shared_ptr<webrtc::MediaStream> _stream;
    std::unique_ptr<webrtc::PeerConnection> _pc;
    std::shared_ptr<webrtc::DataChannel> _audioChannel;
    std::optional<AudioFormat> _audioFormat;
    // Moves on with every stop and every exchange: a step resumed after one belongs to no share.
    quint64 _generation = 0;
};
