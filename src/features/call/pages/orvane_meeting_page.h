#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLineEdit;
class QPushButton;

// "/orvane_meeting": where a meeting is created or joined. The service hands out a join URL and
// the meeting opens in a window of its own.
class OrvaneMeetingPage final : public QWidget {
    Q_OBJECT
public:
    OrvaneMeetingPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent = nullptr);
    ~OrvaneMeetingPage() override;

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QWidget *banner() const { return _banner; }
    [[nodiscard]] QWidget *createCard() const { return _createCard; }
    [[nodiscard]] QLineEdit *roomField() const { return _room; }
    [[nodiscard]] QPushButton *joinButton() const { return _join; }

    // The create card's and the join button's flows.
    void handleCreateMeeting();
    void joinMeeting();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // True when a flow may go on: not busy, no call, no meeting (a card is brought back).
    bool _passesBusyChecks();
    void _setBusy(bool busy);
    // One request under the busy cover: its data, or nothing when it failed (the HTTP layer has
    // said why), came without data (noData is shown) or the page has gone.
    QCoro::Task<std::optional<QJsonValue>> _busyRequest(QCoro::Task<QJsonValue> request, QString noData);
    QCoro::Task<> _create();
    QCoro::Task<> _joinRoom(QString room);
    void _openFromReply(const QJsonObject &reply, const QString &room);
    void _openMeetingWindow(const QString &url, const QString &room);
    void _openUrlInSystemBrowser(const QString &url);
    void _openMembership();

    ProviderContainer &_ref;
    PageNavigation _nav;
    QWidget *_banner = nullptr;
    QWidget *_createCard = nullptr;
    QLineEdit *_room = nullptr;
    QPushButton *_join = nullptr;
    QWidget *_busyCover = nullptr;
    bool _busy = false;
};
