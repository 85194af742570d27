#pragma once

#include "features/profile/models/own_profile_values.h"

#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class UserBadge;
class VipNameText;
class QLabel;

// The row of level icons: crowns, suns, moons, stars, 14 square and 2 apart, painted by one widget.
class LevelIconsRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIcon = 14;
    static constexpr int kGap = 2;

    explicit LevelIconsRow(QWidget *parent = nullptr);

    void setCounts(int crowns, int suns, int moons, int stars);
    [[nodiscard]] const QList<OwnProfileRules::LevelIcon> &icons() const { return _icons; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<OwnProfileRules::LevelIcon> _icons;
};

// The signed-in user's avatar in the card: a 76 circle in a fading ring within a 96 box, and
// the purchased frame over the whole box. A frame that is no http(s) address is only ever a
// bundled asset, never a file of the machine.
class MeHeaderAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 96;
    static constexpr int kCircle = 76;

    explicit MeHeaderAvatar(QWidget *parent = nullptr);

    void setSources(const QString &avatar, const QString &frame);
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    [[nodiscard]] bool hasFrame() const { return !_frame.isNull(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _loadAvatar();
    void _loadFrame();

    QString _avatar;
    QString _frameSource;
    QImage _picture;
    QImage _frame;
    bool _avatarFailed = false;
    int _generation = 0;
};

// The profile card at the top of the Me tab: avatar and frame overhanging its top, the name with
// its premium and tier badges, "LV." with the level icons (a tap opens the level dialog), the
// shown ID with copy, and "编辑". A new profile updates the card in place.
class MeProfileHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverhang = 26;
    static constexpr int kCardHeight = 118;
    static constexpr int kTextInset = 112;

    explicit MeProfileHeader(QWidget *parent = nullptr);

    void setProfile(const std::optional<QJsonObject> &profile);
    [[nodiscard]] const OwnProfileValues &values() const { return _values; }

    [[nodiscard]] MeHeaderAvatar *avatar() const { return _avatar; }
    [[nodiscard]] VipNameText *nameText() const { return _name; }
    [[nodiscard]] QWidget *premiumMark() const;
    [[nodiscard]] UserBadge *tierBadge() const { return _tier; }
    [[nodiscard]] QWidget *levelRow() const { return _levelRow; }
    [[nodiscard]] LevelIconsRow *levelIcons() const { return _icons; }
    [[nodiscard]] QWidget *idRow() const { return _idRow; }
    [[nodiscard]] QWidget *editButton() const { return _edit; }
    [[nodiscard]] QString levelText() const;
    [[nodiscard]] QString idText() const;
    [[nodiscard]] QRect cardRect() const;

    [[nodiscard]] QSize sizeHint() const override { return {320, kOverhang + kCardHeight}; }

signals:
    void tapped();
    void editTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _apply();
    void _place();
    void _openLevelDialog();
    void _copyId();

    OwnProfileValues _values;
    bool _applied = false;
    MeHeaderAvatar *_avatar = nullptr;
    VipNameText *_name = nullptr;
    QLabel *_premium = nullptr;
    UserBadge *_tier = nullptr;
    QWidget *_levelRow = nullptr;
    QLabel *_levelPill = nullptr;
    LevelIconsRow *_icons = nullptr;
    QWidget *_idRow = nullptr;
    QLabel *_idLabel = nullptr;
    QWidget *_edit = nullptr;
};
