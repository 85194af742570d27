/*
 * Keeps a user's profile page as plain state beside the widgets that draw it, so the const getters
 * can answer from fields while coroutines load. The public actions return void, and the work that
 * has to wait sits in private QCoro tasks. The profile, the friend flag, the pictures and the load
 * counters are shared by all of these, which makes the state after each wait the thing to watch
 * when changing the page.
 */
#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class LevelIconsRow;
class PageRegistry;
class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class VipNameText;

// "/user_profile": one user's profile as the signed-in user sees it: their own, a friend's or a
// stranger's, with the strip of recent pictures where allowed and the ways to chat, call and add.
class UserProfilePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 270;
    static constexpr int kCardTop = 200;

    UserProfilePage(ProviderContainer &ref, QString gender, bool isSelf, std::optional<QString> id, int source,
                    PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~UserProfilePage() override;

    [[nodiscard]] bool isSelfView() const;
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isFriend() const { return _friend; }
    // Loads that have ended, either way.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] bool momentsLoaded() const { return _momentsLoaded; }
    // Refers to the member itself, so it lasts only as long as the page; take a copy to keep the
    // pictures longer.
    [[nodiscard]] const QStringList &momentPictures() const { return _pictures; }
    [[nodiscard]] bool showsStrip() const;
    // The map the page draws: the signed-in user's own on the self view, else the loaded one.
    [[nodiscard]] QJsonObject shownProfile() const;
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QString shownId() const;
    [[nodiscard]] QString signature() const;
    [[nodiscard]] QString targetId() const;
    // The labels of the bottom bar's buttons, left to right.
    [[nodiscard]] QStringList buttons() const;
    [[nodiscard]] QPushButton *button(const QString &label) const;
    [[nodiscard]] QWidget *levelLine() const { return _levelLine; }
    [[nodiscard]] QWidget *strip() const { return _strip; }
    [[nodiscard]] QWidget *avatarView() const;

    void reload();
    void sendMessage();
    void startCallChoice();
    void addFriend();
    void openMoments();
    void openAvatar();

protected:
    // Qt sends events here only for objects this page was installed on as a filter; returning true
    // stops the event from reaching the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A member coroutine goes on using the page after a co_await, so its body has to know that the
    // page still exists before it touches a field.
    QCoro::Task<> _loadProfile();
    // The generation comes by value, so the coroutine keeps the number it was started with and can
    // hold it against _generation after a wait.
    QCoro::Task<> _fetchMoments(int generation);
    // Both strings are copied into the coroutine's frame; references could dangle once the caller
    // has returned.
    QCoro::Task<> _syncAvatar(QString target, QString avatar);
    QCoro::Task<> _openAndReload(QString location);
    void _redraw();
    void _rebuildButtons();
    void _place();
    [[nodiscard]] QString _myId() const;
    [[nodiscard]] QString _lookupId() const;
    [[nodiscard]] bool _idRefused() const;

    // Reads as null once the container is destroyed, unlike the reference the constructor takes.
    QPointer<ProviderContainer> _ref;
    QString _gender;
    bool _isSelf;
    std::optional<QString> _id;
    int _source;
    PageNavigation _navigation;

    std::optional<QJsonObject> _profile;
    // True from the start, so isLoading() already holds before a first load has run.
    bool _loading = true;
    bool _friend = false;
    int _finishedLoads = 0;
    int _generation = 0;
    QStringList _pictures;
    // Separate from _pictures, because an empty list alone cannot tell pictures that are not
    // loaded from a user who has none.
    bool _momentsLoaded = false;
    QImage _background;
    QString _backgroundSource;

    QStackedWidget *_stack = nullptr;
    QWidget *_content = nullptr;
    QWidget *_bar = nullptr;
    QLabel *_back = nullptr;
    QLabel *_action = nullptr;
    QWidget *_avatarHolder = nullptr;
    QWidget *_avatar = nullptr;
    QVBoxLayout *_nameHolder = nullptr;
    VipNameText *_name = nullptr;
    QWidget *_levelLine = nullptr;
    QLabel *_levelText = nullptr;
    LevelIconsRow *_levelIcons = nullptr;
    QWidget *_idLine = nullptr;
    QLabel *_idText = nullptr;
    QLabel *_signature = nullptr;
    QWidget *_strip = nullptr;
    QLabel *_stripTitle = nullptr;
    QHBoxLayout *_thumbs = nullptr;
    QWidget *_buttonsBar = nullptr;
    QHBoxLayout *_buttonsRow = nullptr;
    QList<QPushButton *> _buttons;
};

// Attaches the page to "/user_profile".
void registerUserProfileRoute(PageRegistry &registry, ProviderContainer &ref);
