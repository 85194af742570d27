#pragma once

#include "features/discover/models/discover_entries.h"

#include <QPixmap>
#include <QWidget>

// One painted entry of the discover tab: icon, title, the feed's badge, chevron.
class DiscoverEntryCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;
    static constexpr int kIconSize = 26;
    static constexpr int kBadgeHeight = 18;

    explicit DiscoverEntryCard(DiscoverEntry entry, QWidget *parent = nullptr);

    [[nodiscard]] const DiscoverEntry &entry() const { return _entry; }
    // Empty hides the badge.
    void setBadgeText(const QString &text);
    [[nodiscard]] QString badgeText() const { return _badge; }
    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return _chosen; }
    // False when the bundled icon is missing and the drawn compass stands in.
    [[nodiscard]] bool hasIconPicture() const { return !_icon.isNull(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _loadPictures();

    DiscoverEntry _entry;
    QString _badge;
    bool _chosen = false;
    QPixmap _icon;
    QPixmap _background;
};
