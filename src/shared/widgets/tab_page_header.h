#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

// A tab title, heavier and darker over a short accent underline while selected.
class UnderlineTab final : public QWidget {
    Q_OBJECT
public:
    // What the tab rows in use differ in.
    struct Look {
        int height = 44;
        int fontPx = 15;
        QFont::Weight selectedWeight = QFont::Bold;
        qreal idleAlpha = 0.5; // of the ink while not selected
        int textHeight = 34;   // the title is centred in the top textHeight pixels
        qreal barTop = 36;
        qreal barHeight = 3;
        qreal barWidth = 32;
        // The body text and sub-text colours, instead of the ink faded while not selected.
        bool bodyInks = false;
        // The primary colour's gradient under the title, instead of the accent's.
        bool primaryBar = false;
        // When above 0, the bar grows from the middle over this time as the shown tab is selected.
        int growMs = 0;
    };

    UnderlineTab(const Look &look, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSelected(bool selected);
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] bool isSelected() const { return _selected; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look _look;
    QString _title;
    bool _selected = false;
    qreal _barShown = 1; // of the bar's width, while it grows
    QVariantAnimation *_grow = nullptr;
};

// A row of equally wide underlined tabs; the owner decides what a tap selects.
class TabPageHeader final : public QWidget {
    Q_OBJECT
public:
    TabPageHeader(const UnderlineTab::Look &look, const QStringList &titles, QWidget *parent = nullptr);

    void setTitle(int index, const QString &title);
    void setSelected(int index);
    [[nodiscard]] QString title(int index) const;
    [[nodiscard]] UnderlineTab *tab(int index) const { return _tabs.value(index); }
    // For margins and controls after the tabs.
    [[nodiscard]] QHBoxLayout *row() const { return _row; }

signals:
    void tapped(int index);

private:
    QHBoxLayout *_row;
    QList<UnderlineTab *> _tabs;
};
