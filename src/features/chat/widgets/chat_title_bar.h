#pragma once

#include "features/chat/models/chat_page_rules.h"
#include "shared/widgets/app_menu.h"

#include <QPointer>
#include <QString>
#include <QWidget>


class QHBoxLayout;
class QLabel;
class QToolButton;
class VipNameText;

// The chat's title bar: back arrow (narrow), the name with its marks, the
// private chat's status line, the call button (desktop) and the more button.
class ChatTitleBar final : public QWidget {
    Q_OBJECT
public:
    struct Header {
        QString title;
        int vipLevel = 0;
        bool isLiang = false;
        bool isOfficial = false;
        // A private chat: the status line and, on desktop, the call button.
        bool isPrivate = true;
        ChatPageRules::StatusLine status;
        bool showBack = false;
        bool showCall = false;
        bool showMore = true;
        bool operator==(const Header &) const = default;
    };

    explicit ChatTitleBar(QWidget *parent = nullptr);

    void setHeader(const Header &header);
    [[nodiscard]] const Header &header() const { return _header; }
    [[nodiscard]] QSize sizeHint() const override { return {360, ChatPageRules::kTitleBarHeight}; }

    [[nodiscard]] VipNameText *title() const { return _title; }
    [[nodiscard]] QLabel *statusLabel() const { return _status; }
    [[nodiscard]] QToolButton *backButton() const { return _back; }
    [[nodiscard]] QToolButton *callButton() const { return _call; }
    [[nodiscard]] QToolButton *moreButton() const { return _more; }
    // The open call menu, null when closed.
    [[nodiscard]] AppMenu *callMenu() const { return _menu; }

signals:
    void backRequested();
    void callChosen(const QString &mode);
    void moreRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _openCallMenu();
    void _rebuildTitle();
    void _applyTheme();

    Header _header;
    QHBoxLayout *_titleRow = nullptr;
    VipNameText *_title = nullptr;
    QLabel *_status = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_call = nullptr;
    QToolButton *_more = nullptr;
    QPointer<AppMenu> _menu;
};
