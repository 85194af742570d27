#pragma once

#include <QStyledItemDelegate>

// Paints one conversation row from the model's derived values: avatar (from
// the shared decoded-image cache, else a placeholder), title, preview, time,
// badge and marks. No widgets per row; cost follows the rows in the clip.
class SessionListItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;

    explicit SessionListItemDelegate(QObject *parent = nullptr);

    // Rows show the selection only in the desktop layout.
    void setDesktop(bool desktop) { _desktop = desktop; }
    [[nodiscard]] bool isDesktop() const { return _desktop; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool _desktop = false;
};
