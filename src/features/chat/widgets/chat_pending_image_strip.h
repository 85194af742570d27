#pragma once

#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QSet>
#include <QStringList>

// The desktop composer's row of pasted and screenshot pictures waiting for the next
// send. The pictures have no controls: Backspace at the start of the field removes one.
class ChatPendingImageStrip final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 115;
    static constexpr int kMaxWidth = 200;
    static constexpr int kMaxHeight = 110;
    static constexpr int kBroken = 90;

    explicit ChatPendingImageStrip(QWidget *parent = nullptr);

    void setImages(const QStringList &paths);
    [[nodiscard]] const QStringList &images() const { return _paths; }
    // The rectangle the picture at index takes inside the strip's content; a picture
    // that cannot be read takes the broken-picture square.
    [[nodiscard]] QRect pictureRect(int index) const;
    [[nodiscard]] bool isBroken(int index) const;
    // Whether the picture at index is decoded and drawn (decoding runs off the UI thread).
    [[nodiscard]] bool isShown(int index) const;

private:
    class Content;
    // The picture's upright size from its header alone; invalid when it cannot be read.
    [[nodiscard]] static QSize headerSize(const QString &path);
    void decode(const QString &path, QSize decodeSize);

    QStringList _paths;
    QList<QRect> _rects;
    QList<bool> _broken;
    // Decoded once per path while it is pending; duplicates share one picture.
    QHash<QString, QImage> _decoded;
    QSet<QString> _decoding;
    // Paths whose header read but whose picture did not decode.
    QSet<QString> _undecodable;
    Content *_content;
};
