#pragma once

#include <QBoxLayout>
#include <QPainter>
#include <QRectF>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The settings-form kit. A page builds its sections and tiles once and keeps them: a setter
// repaints the one tile whose value changed, and a hidden tile leaves no gap in its section.

// A rounded card of tiles with indented dividers between the shown ones, under an optional title.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    // Dividers start under the titles, not under the icons.
    static constexpr int kDividerIndent = 50;

    explicit SettingsSection(QList<QWidget *> tiles = {}, QWidget *parent = nullptr);
    SettingsSection(QString title, QList<QWidget *> tiles, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] const QList<QWidget *> &tiles() const { return _tiles; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int titleHeight() const;
    [[nodiscard]] QRect cardRect() const;

    QString _title;
    QVBoxLayout *_column = nullptr;
    QList<QWidget *> _tiles;
};

// A row of title, optional subtitle (two lines at most), optional value text (one line, at most
// kValueWidth wide), optional trailing icon and, for a navigation tile, a chevron. The whole row
// is the tap target.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString value;
        QString subtitle;
        QString trailingIcon; // Material name, drawn before the chevron
        QColor titleColor;    // the palette's text when invalid
    };
    static constexpr int kValueWidth = 150;

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QString value() const { return _options.value; }
    [[nodiscard]] QString subtitle() const { return _options.subtitle; }
    [[nodiscard]] const Options &options() const { return _options; }
    [[nodiscard]] bool showsChevron() const { return _chevron; }
    [[nodiscard]] QSize sizeHint() const override;

    void setValue(const QString &value);
    // A subtitle appearing or going changes the tile's height.
    void setSubtitle(const QString &subtitle);
    void setOnTap(std::function<void()> onTap);

protected:
    SettingsTile(QString title, std::function<void()> onTap, Options options, bool chevron, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    std::function<void()> _onTap;
    Options _options;
    bool _chevron;
};

// A tile that leads somewhere: the chevron says so.
class SettingsNavigationTile final : public SettingsTile {
    Q_OBJECT
public:
    SettingsNavigationTile(QString title, std::function<void()> onTap, Options options = {},
                           QWidget *parent = nullptr);
};

// A tile that shows a value in place, without a chevron; a tap, when given, acts on it (a copy).
class SettingsValueTile final : public SettingsTile {
    Q_OBJECT
public:
    SettingsValueTile(QString title, Options options, std::function<void()> onTap = {}, QWidget *parent = nullptr);
};

// A row with a switch that reports the opposite of its value on a tap; the owner decides and
// calls setChecked. While busy it ignores taps.
class SettingsSwitchTile final : public QWidget {
    Q_OBJECT
public:
    SettingsSwitchTile(QString title, bool checked, std::function<void(bool)> onChanged, QColor titleColor = {},
                       QColor dividerColor = {}, bool showDivider = false, QWidget *parent = nullptr);

    [[nodiscard]] bool isChecked() const { return _checked; }
    [[nodiscard]] bool value() const { return _checked; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 52}; }

    void setChecked(bool checked);
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    bool _checked;
    bool _busy = false;
    std::function<void(bool)> _onChanged;
    QColor _titleColor;
    QColor _dividerColor;
    bool _showDivider;
};

// The switch's track and thumb in `track` (46 x 26): the primary colour when on, a faint sub-text grey when off.
void paintSettingsSwitch(QPainter &p, const QRectF &track, bool on, const QWidget *context);

// Puts `replacement` where `part` stands in the layout (first in it while nothing stands there) and lets
// the old part go; for a page's parts that have no setters of their own, such as a header's avatar.
void replaceFormPart(QBoxLayout *layout, QWidget *&part, QWidget *replacement);
