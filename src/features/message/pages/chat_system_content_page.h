#pragma once

#include "features/message/models/system_notice_content.h"
#include "shared/navigation/page_navigation.h"
#include "shared/pages/link_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class PageRegistry;
class QStackedWidget;
class QTextEdit;

// One system notice in full: its linked web page when it is one, else its text drawn from
// the small HTML subset the service writes.
class ChatSystemContentPage final : public QWidget {
    Q_OBJECT
public:
    ChatSystemContentPage(QString id, QString title, PageNavigation navigation = {}, QWidget *parent = nullptr);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QTextEdit *textView() const { return _text; }
    // Null unless the notice is shown as its web page.
    [[nodiscard]] LinkView *linkView() const { return _web; }
    [[nodiscard]] const SystemNoticeContent::Rendering &rendering() const { return _rendering; }

signals:
    void loaded();

private:
    QCoro::Task<> _fetchContent();
    void _show(const QString &richText, const QString &link, int contentType);

    QString _id;
    PageNavigation _nav;
    bool _loading = true;
    SystemNoticeContent::Rendering _rendering;
    QStackedWidget *_stack = nullptr;
    QWidget *_spinner = nullptr;
    QTextEdit *_text = nullptr;
    QPointer<LinkView> _web;
};

void registerChatSystemContentRoute(PageRegistry &registry);
