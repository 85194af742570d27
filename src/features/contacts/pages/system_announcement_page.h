/*
 * Declares a page whose widgets are created once, in the constructor. The raw pointers do not own
 * them; Qt's parent chain deletes them with the page.
 */
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// "系统公告": three fixed announcements, read-only.
class SystemAnnouncementPage final : public QWidget {
    Q_OBJECT
public:
    struct Announcement {
        QString title;
        QString time;
        QString content;
    };

    [[nodiscard]] static const QList<Announcement> &announcements();

    explicit SystemAnnouncementPage(QWidget *parent = nullptr);

    [[nodiscard]] bool showsBack() const;
    [[nodiscard]] QWidget *backButton() const { return _back; }
    [[nodiscard]] QList<QWidget *> cards() const { return _cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _updateLayout();
    void _applyTheme();

    QWidget *_back = nullptr;
    // Matches _back in size and visibility to keep the title centred.
    QWidget *_backSpace = nullptr;
    QList<QWidget *> _cards;
    // Filled in step with _cards and _contents: one index, one announcement.
    QList<QLabel *> _titles;
    QList<QLabel *> _contents;
};
