#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// A row of the group settings page: title, optional subtitle (two lines at
// most), optional trailing text (one line, at most 150 wide) or icon, and a
// chevron unless told otherwise. The whole row is the tap target.
class GroupSettingsTile final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString subtitle;
        QString trailingText;
        QString trailingIcon; // Material name, drawn before the chevron
        bool showChevron = true;
        QColor titleColor;    // the palette's text when invalid
    };
    static constexpr int kTrailingTextWidth = 150;

    GroupSettingsTile(QString title, std::function<void()> onTap, Options options, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] const Options &options() const { return _options; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    std::function<void()> _onTap;
    Options _options;
};
