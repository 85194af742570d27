#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class ProviderContainer;

// The narrow composer's grid of attachments under the input row. It closes nothing
// itself: a tap only reports the entry's action to the chat screen.
class ChatAttachmentPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 280;
    static constexpr int kColumns = 4;
    static constexpr int kRowGap = 10;
    static constexpr int kColumnGap = 8;
    static constexpr int kPicture = 50;

    struct Entry {
        QString icon;
        QString title;
        QString action;
        bool operator==(const Entry &) const = default;
    };
    // In display order, for a group or a private chat, in review mode or not.
    [[nodiscard]] static QList<Entry> entries(bool isGroup, bool reviewMode);

    ChatAttachmentPanel(ProviderContainer &ref, QWidget *parent = nullptr);

    void setGroup(bool isGroup);
    // What the grid shows now.
    [[nodiscard]] const QList<Entry> &shownEntries() const { return _entries; }
    // Where entry i sits in the panel.
    [[nodiscard]] QRect cellRect(int index) const;
    // The safe-area inset below the grid, added to the height.
    void setBottomInset(int inset);

signals:
    void actionTriggered(const QString &action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();

    ProviderContainer &_ref;
    bool _isGroup = false;
    bool _reviewMode = false;
    int _inset = 0;
    QList<Entry> _entries;
};
