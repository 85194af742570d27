#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ProviderContainer;
class QWidget;

// What an account leaves open goes when it signs out or another account takes its
// place: the desktop panes' selections (and so the chat, contact and drawer pages
// they hold) and the window's dialogs; the chats' caches empty themselves. Runs before
// the next account's pages open, so none of them starts from the last account's state.
class AccountChangeCleanup final : public QObject {
public:
    AccountChangeCleanup(ProviderContainer &ref, QWidget *window, QObject *parent = nullptr);

private:
    void _onUserChanged();

    ProviderContainer &_ref;
    QPointer<QWidget> _window;
    QString _signedIn;
};
