#pragma once

#include <QHash>
#include <QImage>
#include <QScrollArea>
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

private:
    class Content;
    [[nodiscard]] QImage picture(const QString &path);

    QStringList _paths;
    QList<QRect> _rects;
    QList<bool> _broken;
    // Decoded once per path while it is pending; duplicates share one picture.
    QHash<QString, QImage> _decoded;
    Content *_content;
};
