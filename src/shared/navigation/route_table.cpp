/*
 * Builds the list of routes, in which an entry joins a path and a page name with a function that
 * turns a parsed location into the page's named arguments, plus its sign-in access and the layouts
 * that may open it. RouteState::parse splits the location; the argument functions then read the
 * query and the extra through small helpers that give a fallback, or leave the argument out, when
 * a value is missing. Apart from the location and the extra they depend only on the RouteContext
 * passed in. signInRedirect uses the same parsing to decide whether a location may be shown or
 * another must replace it.
 */
#include "shared/navigation/route_table.h"

#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"

#include <QUrl>

#include <algorithm>

// For "/chat?id=5" the path is "/chat" and the query holds id=5. The extra travels beside the text
// untouched, so maps, lists and other values that don't fit in a location still reach the argument
// functions.
RouteState RouteState::parse(const QString &location, const QVariant &extra)
{
    RouteState s;
    s.location = location;
    const QUrl url(location);
    s.path = url.path();
    s.query = QUrlQuery(url);
    s.extra = extra;
    return s;
}

// Absent and empty are different results: "id=" gives an empty string, a missing id gives nullopt,
// and the fallbacks of the helpers below rest on that. When a key is repeated, the first value
// counts.
std::optional<QString> RouteState::queryValue(const QString &key) const
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    // Full decoding undoes what RouteBuilder encoded, so "a%26b" in the location arrives as "a&b".
    // A plus sign stays a plus and does not become a space.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// An extra of another type counts as an empty map, so callers can look up keys without testing the
// extra first.
QVariantMap RouteState::extraMap() const
{
    return extra.typeId() == QMetaType::QVariantMap ? extra.toMap() : QVariantMap{};
}

namespace {

using Args = RouteArgs;

// The fallback stands in for an absent key only; "title=" gives an empty title.
QString text(const RouteState &s, const QString &key, const QString &fallback = {})
{
    return s.queryValue(key).value_or(fallback);
}

// The first of the keys that is present.
QString firstOf(const RouteState &s, std::initializer_list<QString> keys, const QString &fallback)
{
    // Presence decides, not content: with "id=&sessionId=7" and id listed first, the empty id is
    // returned.
    for (const QString &k : keys) {
        if (auto v = s.queryValue(k))
            return *v;
    }
    return fallback;
}

// Only the exact text "true" sets a flag. "1", "True", an empty value and an absent key all give
// false.
bool flag(const RouteState &s, const QString &key)
{
    return s.queryValue(key) == QStringLiteral("true");
}

// Absent and unreadable values both end as nullopt, so one value_or at the caller covers the two
// cases. "12" gives 12; "12a", "1.5" and numbers beyond 64 bits give nothing.
std::optional<qint64> integer(const RouteState &s, const QString &key)
{
    const auto v = s.queryValue(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const qint64 n = v->toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The decimal sign is a point whatever the system's locale: "9.90" gives 9.9, while "9,90" is
// unreadable and gives nothing.
std::optional<double> decimal(const RouteState &s, const QString &key)
{
    const auto v = s.queryValue(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const double n = v->toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

// An absent value leaves the name out of the arguments altogether, so "not given" can be told from
// an empty text, or from 0 in the overload below.
void putOptional(Args &a, const QString &name, const std::optional<QString> &v)
{
    if (v)
        a.insert(name, *v);
}

void putOptional(Args &a, const QString &name, const std::optional<qint64> &v)
{
    if (v)
        a.insert(name, *v);
}

// A missing key and a value without a text form both give an empty string.
QString extraText(const QVariantMap &m, const QString &key)
{
    const auto it = m.constFind(key);
    return it == m.constEnd() ? QString() : it->toString();
}

// Saving is allowed unless the query says "false"; an extra's own canSave wins.
bool saveFlag(const RouteState &s)
{
    bool canSave = s.queryValue(QStringLiteral("canSave")) != QStringLiteral("false");
    const QVariantMap extra = s.extraMap();
    // Once the extra names canSave, the query no longer counts, and only a real bool true allows
    // saving. The text "true" or the number 1 in the extra turns it off.
    if (const auto it = extra.constFind(QStringLiteral("canSave")); it != extra.constEnd())
        canSave = it->typeId() == QMetaType::Bool && it->toBool();
    return canSave;
}

// Accepts whole numbers however the extra carries them; a decoded JSON number may arrive as a
// double. Texts and bools are refused, so "1" or true is never taken for an index.
std::optional<int> extraInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toInt();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The round trip through int finds fractions: 2.0 comes back equal and gives 2, while 2.5
        // is cut to 2, differs, and gives nothing.
        if (d == static_cast<double>(static_cast<int>(d)))
            return static_cast<int>(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Query and extra are ignored for a page without arguments.
Args none(const RouteState &, const RouteContext &)
{
    return {};
}

// The page name is only text in the entry. The widget comes from the factory that PageRegistry
// attaches to the path later.
PageEntry plain(const char *path, const char *page)
{
    return {QString::fromLatin1(path), QString::fromLatin1(page), &none};
}

// The function is stored in the entry and runs long after this call, so it must not capture
// references to locals. Access and layout marks keep PageEntry's defaults unless one of the
// wrappers below changes them.
template<typename Fn>
PageEntry with(const char *path, const char *page, Fn fn)
{
    return {QString::fromLatin1(path), QString::fromLatin1(page), std::move(fn)};
}

// Takes and returns the entry by value, like the two wrappers after it, so that they can be put
// around plain or with in a single expression.
PageEntry withAccess(PageEntry e, SignInAccess access)
{
    e.access = access;
    return e;
}

// The desktop resolver has no entry for these; a pane shows the unknown-route page.
PageEntry routerOnly(PageEntry e)
{
    e.onDesktop = false;
    return e;
}

// The router has no such route; only the desktop panes open it.
PageEntry desktopOnly(PageEntry e)
{
    e.routed = false;
    return e;
}

// "/group_info", "/group_settings" and "/group_qr" read the group id the same way.
QString groupIdIdFirst(const RouteState &s)
{
    return firstOf(s, {QStringLiteral("id"), QStringLiteral("groupId")}, QString());
}

// List each path once: PageRegistry indexes by path and keeps the last position, so an earlier
// entry of the same path would not be found by find or build.
QList<PageEntry> buildTable()
{
    QList<PageEntry> t;
    t << plain("/", "MainPage");
    t << plain("/splash", "SplashPage");
    // Pages with this access open without a token. With one, signInRedirect sends them to "/"
    // unless the location says mode=add.
    constexpr SignInAccess signIn = SignInAccess::signInPage;
    t << withAccess(with("/login", "LoginPage", [](const RouteState &s, const RouteContext &) {
        Args a;
        putOptional(a, QStringLiteral("mode"), s.queryValue(QStringLiteral("mode")));
        return a;
    }), signIn);
    // The page gets no arguments, yet mode=add in its location still counts, since signInRedirect
    // reads the location itself.
    t << withAccess(plain("/register", "RegisterPage"), signIn);
    // The mode lets a reset during add-account return to that sign-in.
    t << withAccess(with("/forgot_password", "ForgotPasswordPage", [](const RouteState &s, const RouteContext &) {
        Args a;
        putOptional(a, QStringLiteral("mode"), s.queryValue(QStringLiteral("mode")));
        return a;
    }), signIn);
    t << withAccess(with("/risk_verification", "RiskVerificationPage", [](const RouteState &s, const RouteContext &) {
        // These values, the password among them, are read from the extra alone; the same names in
        // the query have no effect.
        const QVariantMap e = s.extraMap();
        Args a;
        const QVariant risk = e.value(QStringLiteral("riskData"));
        // Anything but a map becomes an empty map, so riskData is present and has the same type
        // every time.
        a.insert(QStringLiteral("riskData"), risk.typeId() == QMetaType::QVariantMap ? risk.toMap() : QVariantMap{});
        for (const char *k : {"userName", "password", "deviceCode", "deviceBrand"})
            a.insert(QString::fromLatin1(k), extraText(e, QString::fromLatin1(k)));
        return a;
    }), signIn);
    t << routerOnly(with("/chat", "ChatPage", [](const RouteState &s, const RouteContext &c) {
        const QString target = firstOf(s, {QStringLiteral("id"), QStringLiteral("sessionId")}, QStringLiteral("1"));
        // The target may be a complete session id or just the id of a peer; resolveSessionId turns
        // the second into a session id, using the current user when there is one. That is why this
        // function needs the context.
        Args a{{QStringLiteral("sessionId"), resolveSessionId(target, c.currentUserId)}};
        // The message the chat opens at, when a search hit named one.
        putOptional(a, QStringLiteral("messageId"), s.queryValue(QStringLiteral("messageId")));
        return a;
    }));
    // The narrow layout's place of a call; on the desktop calls go straight into the call layer.
    t << routerOnly(with("/chat_private_video", "ChatPrivateVideoRoutePage", [](const RouteState &s, const RouteContext &) {
        // A call without a mode is a voice call. isHost and autoAccept are off unless the location
        // spells out "true", so a call is not accepted automatically by a mere mention of the key.
        return Args{{QStringLiteral("mode"), text(s, QStringLiteral("mode"), QStringLiteral("voice"))},
                    {QStringLiteral("sessionId"), text(s, QStringLiteral("sessionId"))},
                    {QStringLiteral("targetId"), text(s, QStringLiteral("targetId"))},
                    {QStringLiteral("isHost"), flag(s, QStringLiteral("isHost"))},
                    {QStringLiteral("autoAccept"), flag(s, QStringLiteral("autoAccept"))}};
    }));
    // Always the router's, on narrow and desktop windows alike: the call itself is in the call layer.
    t << routerOnly(with("/chat_group_video", "ChatGroupVideoRoutePage", [](const RouteState &s, const RouteContext &) {
        // The member list travels percent-encoded once more inside the query value.
        const QString infos = text(s, QStringLiteral("userInfos"), QStringLiteral("[]"));
        // queryValue has already removed one layer of encoding from userInfos and
        // fromPercentEncoding removes the second: "%255B%255D" in the location is "%5B%5D" in
        // infos and "[]" in the argument. The default "[]" has no percent sign and passes
        // unchanged.
        return Args{{QStringLiteral("groupId"), text(s, QStringLiteral("groupId"))},
                    {QStringLiteral("inviterId"), text(s, QStringLiteral("inviterId"))},
                    {QStringLiteral("isHost"), flag(s, QStringLiteral("isHost"))},
                    {QStringLiteral("autoAccept"), flag(s, QStringLiteral("autoAccept"))},
                    {QStringLiteral("userInfos"), QUrl::fromPercentEncoding(infos.toUtf8())}};
    }));
    t << with("/chat_settings", "ChatSettingsPage", [](const RouteState &s, const RouteContext &) {
        // Without a friendId in the location the argument is still there, as an empty text.
        return Args{{QStringLiteral("friendId"), text(s, QStringLiteral("friendId"))}};
    });
    t << with("/friend_group_select", "FriendGroupSelectPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("friendId"), text(s, QStringLiteral("friendId"))}};
    });
    // On the desktop the contacts detail pane shows it.
    t << with("/friend_group_manage", "FriendGroupManagePage", [](const RouteState &s, const RouteContext &) {
        // A number here, whereas the group pages further down take their groupId as text. A
        // missing and an unreadable id both become 0.
        return Args{{QStringLiteral("groupId"), integer(s, QStringLiteral("groupId")).value_or(0)}};
    });
    t << plain("/new_friends", "NewFriendsPage");
    t << plain("/group_applications", "GroupApplicationsPage");
    t << with("/add_friend", "AddFriendPage", [](const RouteState &s, const RouteContext &) {
        // source falls back to 1 when it is missing or not a whole number; userId has no fallback
        // and is left out instead.
        Args a{{QStringLiteral("source"), integer(s, QStringLiteral("source")).value_or(1)}};
        putOptional(a, QStringLiteral("userId"), s.queryValue(QStringLiteral("userId")));
        return a;
    });
    t << with("/group_info", "GroupInfoPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), groupIdIdFirst(s)}};
    });
    t << with("/group_settings", "GroupSettingsPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), groupIdIdFirst(s)}};
    });
    t << plain("/create_group", "CreateGroupPage");
    t << with("/edit_group_info", "EditGroupInfoPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), text(s, QStringLiteral("groupId"))}};
    });
    t << plain("/batch_manage", "BatchManagePage");
    t << plain("/blacklist", "BlacklistPage");
    t << plain("/moments_range", "MomentsRangePage");
    t << plain("/manage_friends", "ManageFriendsPage");
    t << plain("/manage_groups", "ManageGroupsPage");
    t << plain("/manage_offline_friends", "ManageOfflineFriendsPage");
    t << with("/clear_friends", "ClearFriendsPage", [](const RouteState &s, const RouteContext &) {
        // The default applies only without a type key. Other texts, known or not, are handed to
        // the page as they stand.
        return Args{{QStringLiteral("type"), text(s, QStringLiteral("type"), QStringLiteral("deleted_me"))}};
    });
    // Both paths build the settings area's page of that name.
    t << plain("/clear_banned_groups", "BannedGroupsPage");
    t << plain("/banned_groups", "BannedGroupsPage");
    t << with("/group_admin", "GroupAdminPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), text(s, QStringLiteral("groupId"))}};
    });
    t << with("/group_admins", "GroupAdminsPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), text(s, QStringLiteral("groupId"))}};
    });
    t << with("/group_members", "GroupMembersPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("groupId"), text(s, QStringLiteral("groupId"))}};
    });
    t << with("/group_notice_list", "GroupNoticeListPage", [](const RouteState &s, const RouteContext &) {
        // groupId is tried before id here, the reverse of groupIdIdFirst. The order matters only
        // for a location that carries both.
        return Args{{QStringLiteral("groupId"), firstOf(s, {QStringLiteral("groupId"), QStringLiteral("id")}, QString())}};
    });
    t << with("/group_member_select", "GroupMemberSelectPage", [](const RouteState &s, const RouteContext &) {
        // The GroupSelectType by name; anything unknown selects addAdmin.
        const QString type = text(s, QStringLiteral("type"));
        // Static, so the list is made on the first opening and reused after that. A new type must
        // be added here, or it turns into addAdmin.
        static const QStringList known{QStringLiteral("inviteMember"), QStringLiteral("removeMember"),
                                       QStringLiteral("muteMember"), QStringLiteral("unmuteMember")};
        // The comparison is exact: "muteMember" passes, while "MuteMember" and an absent type both
        // become "addAdmin".
        Args a{{QStringLiteral("type"), known.contains(type) ? type : QStringLiteral("addAdmin")}};
        // An opening page hands its group and members over in the extra; a bare location carries none.
        const QVariantMap extra = s.extraMap();
        // Values are copied as they came, without a check of their type, and a missing one leaves
        // its name out of the arguments. The query is not consulted, so a groupId written there is
        // ignored.
        for (const QString &key : {QStringLiteral("groupId"), QStringLiteral("group"), QStringLiteral("members")})
            if (extra.contains(key))
                a.insert(key, extra.value(key));
        return a;
    });
    t << with("/group_qr", "GroupQrPage", [](const RouteState &s, const RouteContext &) {
        // The invite flag works the other way round from flag(): it is on when absent and only the
        // exact text "false" turns it off.
        return Args{{QStringLiteral("groupId"), groupIdIdFirst(s)},
                    {QStringLiteral("isAllowInvite"), s.queryValue(QStringLiteral("isAllowInvite")) != QStringLiteral("false")}};
    });
    t << with("/search_chat_history", "SearchChatHistoryPage", [](const RouteState &s, const RouteContext &) {
        // sessionId is taken before id, the reverse of the chat route. The value goes on as
        // written, without resolveSessionId, so a bare peer id stays one.
        return Args{{QStringLiteral("sessionId"), firstOf(s, {QStringLiteral("sessionId"), QStringLiteral("id")}, QString())}};
    });
    t << routerOnly(with("/global_search", "GlobalSearchPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("keyword"), text(s, QStringLiteral("keyword"))}};
    }));
    t << with("/user_profile", "UserProfilePage", [](const RouteState &s, const RouteContext &) {
        // The id has no fallback: without one in the query the name is missing from the arguments,
        // while gender, isSelf and source are set every time.
        Args a{{QStringLiteral("gender"), text(s, QStringLiteral("gender"), QStringLiteral("female"))},
               {QStringLiteral("isSelf"), flag(s, QStringLiteral("isSelf"))},
               {QStringLiteral("source"), integer(s, QStringLiteral("source")).value_or(1)}};
        putOptional(a, QStringLiteral("id"), s.queryValue(QStringLiteral("id")));
        return a;
    });
    t << with("/user_settings", "UserSettingsPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("friendId"), text(s, QStringLiteral("friendId"))}};
    });
    t << with("/edit_remark", "EditRemarkPage", [](const RouteState &s, const RouteContext &) {
        // The type decides, not the content, so an empty remark passed as the extra stays empty
        // and isn't replaced by the default text.
        const bool given = s.extra.typeId() == QMetaType::QString;
        return Args{{QStringLiteral("remark"), given ? s.extra.toString() : QStringLiteral("好友")}};
    });
    t << plain("/orvane_meeting", "OrvaneMeetingPage");
    t << plain("/orvane_meeting_member", "OrvaneMeetingMemberPage");
    t << routerOnly(with("/orvane_meeting_room", "OrvaneMeetingRoomPage", [](const RouteState &s, const RouteContext &) {
        // Both values come from the extra; a location opened without one gives two empty texts,
        // whatever its query says.
        const QVariantMap e = s.extraMap();
        return Args{{QStringLiteral("joinUrl"), extraText(e, QStringLiteral("joinUrl"))},
                    {QStringLiteral("roomId"), extraText(e, QStringLiteral("roomId"))}};
    }));
    t << with("/zorvin", "ZorvinPage", [](const RouteState &s, const RouteContext &) {
        Args a{{QStringLiteral("isSelf"), flag(s, QStringLiteral("isSelf"))}};
        putOptional(a, QStringLiteral("userId"), s.queryValue(QStringLiteral("userId")));
        return a;
    });
    t << plain("/my_zorvin_messages", "MyZorvinMessagesPage");
    t << plain("/publish_post", "PublishPostPage");
    t << plain("/security_academy", "SecurityAcademyPage");
    t << plain("/scan_qr", "ScanQrPage");
    t << plain("/mivo_camera", "MivoCameraPage");
    t << with("/qr_confirm", "QrLoginConfirmPage", [](const RouteState &s, const RouteContext &) {
        Args a;
        // The extra may be the code itself or a map with the code and an error. Each branch sets
        // qrCode, with an empty text at worst, so the page can count on the name being there.
        if (s.extra.typeId() == QMetaType::QString) {
            a.insert(QStringLiteral("qrCode"), s.extra.toString());
        } else if (s.extra.typeId() == QMetaType::QVariantMap) {
            const QVariantMap e = s.extra.toMap();
            a.insert(QStringLiteral("qrCode"), extraText(e, QStringLiteral("qrCode")));
            // A null error is treated like a missing one, so the presence of the name alone means
            // that the extra carried an error value.
            if (e.contains(QStringLiteral("error")) && !e.value(QStringLiteral("error")).isNull())
                a.insert(QStringLiteral("error"), e.value(QStringLiteral("error")).toString());
        } else {
            a.insert(QStringLiteral("qrCode"), QString());
        }
        return a;
    });
    t << plain("/mall", "MallPage");
    t << with("/premium_number_search", "PremiumNumberSearchPage", [](const RouteState &s, const RouteContext &) {
        Args a;
        // Left out when missing or unreadable, so no filter value is made up; the detail page
        // below gets 0 in that case.
        putOptional(a, QStringLiteral("beType"), integer(s, QStringLiteral("beType")));
        return a;
    });
    t << with("/premium_number_category", "PremiumNumberCategoryPage", [](const RouteState &s, const RouteContext &) {
        Args a{{QStringLiteral("name"), text(s, QStringLiteral("name"), QStringLiteral("靓号"))}};
        putOptional(a, QStringLiteral("beType"), integer(s, QStringLiteral("beType")));
        return a;
    });
    t << with("/premium_number_detail", "PremiumNumberDetailPage", [](const RouteState &s, const RouteContext &) {
        // price and beType become 0 when missing or unreadable, so a 0 in the arguments does not
        // prove that the location carried one.
        Args a{{QStringLiteral("number"), text(s, QStringLiteral("number"), QStringLiteral("66666"))},
               {QStringLiteral("price"), decimal(s, QStringLiteral("price")).value_or(0.0)},
               {QStringLiteral("beType"), integer(s, QStringLiteral("beType")).value_or(0)}};
        putOptional(a, QStringLiteral("id"), s.queryValue(QStringLiteral("id")));
        return a;
    });
    t << plain("/my_qr_code", "MyQrCodePage");
    t << plain("/edit_profile", "EditProfilePage");
    t << with("/favorites", "FavoritesPage", [](const RouteState &s, const RouteContext &) {
        Args a;
        // The name is in the arguments only when the location carries it, which tells an opening
        // with a target session from a plain one.
        putOptional(a, QStringLiteral("targetSessionId"), s.queryValue(QStringLiteral("targetSessionId")));
        return a;
    });
    t << plain("/friend_selector", "FriendSelectorPage");
    t << plain("/about_us", "AboutUsPage");
    t << plain("/complaint_history", "ComplaintHistoryPage");
    t << with("/complaint_initiate", "ComplaintInitiatePage", [](const RouteState &s, const RouteContext &) {
        // Each value has a short and a long key, and the short one wins: "name=A&targetName=B"
        // gives A. targetType remains text, "1" by default, and is not parsed as a number.
        return Args{
            {QStringLiteral("targetName"), firstOf(s, {QStringLiteral("name"), QStringLiteral("targetName")}, QStringLiteral("举报对象"))},
            {QStringLiteral("targetId"), firstOf(s, {QStringLiteral("id"), QStringLiteral("targetId")}, QString())},
            {QStringLiteral("targetType"), firstOf(s, {QStringLiteral("type"), QStringLiteral("targetType")}, QStringLiteral("1"))}};
    });
    t << with("/complaint_detail", "ComplaintDetailPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("id"), integer(s, QStringLiteral("id")).value_or(0)}};
    });
    // Same page name as the entry above, but factories are attached per path, so this path needs
    // its own setPageFactory call. The same holds for the two banned-groups paths.
    t << with("/complaint_info", "ComplaintDetailPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("id"), integer(s, QStringLiteral("id")).value_or(0)}};
    });
    t << plain("/app_download", "AppDownloadPage");
    t << plain("/account_security", "AccountSecurityPage");
    t << plain("/switch_account", "SwitchAccountPage");
    t << plain("/bind_phone", "BindPhonePage");
    t << plain("/real_name_auth", "RealNameAuthPage");
    t << plain("/change_password", "ChangePasswordPage");
    t << plain("/set_pay_password", "SetPayPasswordPage");
    t << plain("/settings", "SettingsPage");
    t << plain("/font_size", "FontSizePage");
    t << plain("/privacy_settings", "PrivacySettingsPage");
    t << plain("/find_me_method", "FindMeMethodPage");
    t << plain("/add_me_method", "AddMeMethodPage");
    t << plain("/moments_permissions", "MomentsPermissionsPage");
    t << with("/privacy_friend_select", "PrivacyFriendSelectPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("type"), text(s, QStringLiteral("type"), QStringLiteral("dont_let_see"))}};
    });
    t << plain("/my_goods", "MyGoodsPage");
    t << plain("/my_premium_numbers", "MyPremiumNumberPage");
    t << with("/my_goods_detail", "MyGoodsDetailPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("title"), text(s, QStringLiteral("title"), QStringLiteral("详情"))}};
    });
    t << plain("/purchase_history", "PurchaseHistoryPage");
    t << plain("/vip_center", "VipCenterPage");
    t << plain("/order_record", "OrderRecordPage");
    t << plain("/recharge", "RechargePage");
    t << with("/recharge_success", "RechargeSuccessPage", [](const RouteState &s, const RouteContext &) {
        // price may have a fraction and coins may not: "price=9.5" gives 9.5, while "coins=9.5" is
        // unreadable and gives 0.
        return Args{{QStringLiteral("price"), decimal(s, QStringLiteral("price")).value_or(0.0)},
                    {QStringLiteral("coins"), integer(s, QStringLiteral("coins")).value_or(0)},
                    {QStringLiteral("payMethod"), text(s, QStringLiteral("payMethod"), QStringLiteral("余额支付"))}};
    });
    t << plain("/bill", "BillPage");
    t << with("/photo_viewer", "PhotoViewerPage", [](const RouteState &s, const RouteContext &) {
        const QString url = text(s, QStringLiteral("url"));
        const QVariantMap e = s.extraMap();
        // Starts as a list of one, the url of the query, with index 0, so the page can work from
        // urls and index even when the extra brings neither.
        QStringList urls{url};
        int index = 0;
        const QVariant listValue = e.value(QStringLiteral("urls"));
        const std::optional<int> extraIndex = extraInteger(e.value(QStringLiteral("index")));
        // Openers inside the client hand over a string list; a decoded JSON extra brings a variant list.
        const bool isList =
            listValue.typeId() == QMetaType::QVariantList || listValue.typeId() == QMetaType::QStringList;
        // List and index are taken together or not at all. An extra with three urls and index 2.0
        // replaces the list and gives index 2; the same list with the index missing or "2" as text
        // leaves the single url in place.
        if (isList && extraIndex) {
            urls = listValue.toStringList();
            index = *extraIndex;
        }
        Args args{{QStringLiteral("url"), url},
                  {QStringLiteral("urls"), urls},
                  {QStringLiteral("index"), index},
                  {QStringLiteral("canSave"), saveFlag(s)}};
        // Files the opener inside the client vouches for as the user's own; a decoded
        // JSON extra or a query never names one.
        if (const QVariant own = e.value(QStringLiteral("ownFiles")); own.typeId() == QMetaType::QStringList)
            args.insert(QStringLiteral("ownFiles"), own);
        return args;
    });
    t << with("/video_player", "VideoPlayerPage", [](const RouteState &s, const RouteContext &) {
        Args args{{QStringLiteral("url"), text(s, QStringLiteral("url"))}, {QStringLiteral("canSave"), saveFlag(s)}};
        // As for pictures: only an opener inside the client vouches for the user's own file.
        const QVariant own = s.extraMap().value(QStringLiteral("ownFiles"));
        // The exact type carries the distinction: a JSON array decodes to a QVariantList and fails
        // this test even if it holds the same strings.
        if (own.typeId() == QMetaType::QStringList)
            args.insert(QStringLiteral("ownFiles"), own);
        return args;
    });
    t << plain("/chat_system", "ChatSystemPage");
    t << with("/chat_system_content", "ChatSystemContentPage", [](const RouteState &s, const RouteContext &) {
        // title has a default text for an absent key, while id becomes empty; "title=" keeps the
        // title empty.
        return Args{{QStringLiteral("id"), text(s, QStringLiteral("id"))},
                    {QStringLiteral("title"), text(s, QStringLiteral("title"), QStringLiteral("通知详情"))}};
    });
    t << with("/chat_history_detail", "ChatHistoryDetailPage", [](const RouteState &s, const RouteContext &) {
        const QVariantMap e = s.extraMap();
        const QVariant list = e.value(QStringLiteral("list"));
        QVariantList messages;
        if (list.typeId() == QMetaType::QVariantList) {
            // Entries are tested one by one, so an odd entry is dropped without losing the others,
            // and the page can read each one it gets as a map.
            for (const QVariant &m : list.toList()) {
                if (m.typeId() == QMetaType::QVariantMap)
                    messages << m;
            }
        }
        // The title is converted to text whatever its type; only a missing or null value gives way
        // to the default.
        const QVariant title = e.value(QStringLiteral("title"));
        return Args{{QStringLiteral("title"), title.isValid() && !title.isNull() ? title.toString() : QStringLiteral("聊天记录")},
                    {QStringLiteral("list"), messages}};
    });
    t << with("/forward_selector", "ForwardSelectorPage", [](const RouteState &s, const RouteContext &) {
        // The chat's forward options and the group pages' card share pass what goes in the extra.
        const QVariantMap e = s.extraMap();
        QVariantList messages;
        // toList gives an empty list for a missing key or a value that is no list, so the loop
        // needs no test of its own before it.
        for (const QVariant &m : e.value(QStringLiteral("messages")).toList())
            if (m.typeId() == QMetaType::QVariantMap)
                messages << m;
        // An empty type counts as missing here and becomes "single", unlike text(), which keeps an
        // empty value.
        const QString type = e.value(QStringLiteral("forwardType")).toString();
        Args a{{QStringLiteral("messages"), messages},
               {QStringLiteral("sourceSessionId"), e.value(QStringLiteral("sourceSessionId")).toString()},
               {QStringLiteral("isGroupSource"), e.value(QStringLiteral("isGroupSource")).toBool()},
               {QStringLiteral("forwardType"), type.isEmpty() ? QStringLiteral("single") : type}};
        // The card fields are read from the query, unlike the arguments above, and each is left
        // out when absent. An ordinary forward therefore carries none of the three names.
        for (const char *k : {"cardUserId", "cardUserName", "cardUserAvatar"})
            putOptional(a, QString::fromLatin1(k), s.queryValue(QString::fromLatin1(k)));
        return a;
    });
    t << plain("/orvane_invite", "InvitePage");
    t << plain("/orvane_invite_code", "InviteCodePage");
    // With open access the page shows both without a token and with one, whereas a signInPage
    // entry would send a signed-in user to "/". While the token is still being checked, this page
    // gives way to the splash page like the others.
    t << withAccess(with("/agreement", "RichTextAgreementPage", [](const RouteState &s, const RouteContext &) {
        return Args{{QStringLiteral("title"), text(s, QStringLiteral("title"), QStringLiteral("协议内容"))},
                    {QStringLiteral("key"), text(s, QStringLiteral("key"))}};
    }), SignInAccess::open);
    t << plain("/network_diagnosis", "NetworkDiagnosisPage");
    t << desktopOnly(plain("/system_announcement", "SystemAnnouncementPage"));
    return t;
}

} // namespace

// Each call builds a new list. A registry keeps its own and attaches factories to that, so two
// registries don't share attached pages.
QList<PageEntry> routeTable()
{
    return buildTable();
}

// The order of the steps matters. A complete session id is returned first, since treating it as a
// peer's id would wrap it a second time. Otherwise the current user and the target are combined
// into a private session id.
QString resolveSessionId(const QString &target, const std::optional<QString> &userId)
{
    if (SessionIdUtil::isPrivateOrGroupSessionId(target))
        return target;
    if (userId) {
        if (const std::optional<QString> p2p = SessionIdUtil::privateSessionId(*userId, target))
            return *p2p;
    }
    // Reached without a current user, or when privateSessionId gives nothing for the pair; the id
    // is then made from the target alone.
    return SessionIdUtil::peerSessionId(target);
}

// nullopt means stay. Without a token a signedIn page gives "/login" and a signInPage or open page
// stays. With a token "/login" gives "/", while "/login?mode=add" stays.
std::optional<QString> signInRedirect(const std::optional<QString> &token, const QString &location,
                                      SignInAccess access)
{
    // Comparing the parsed path keeps a query from mattering: "/splash?x=1" still counts as the
    // splash page.
    const RouteState s = RouteState::parse(location);
    const QString splash = QStringLiteral("/splash");
    // This must come before the other tests, because the marker is itself a token value and would
    // pass for a signed-in user below. The splash page has to answer nullopt here, or it would
    // redirect to itself again and again.
    if (token == QString::fromLatin1(ProviderContainer::kCheckingToken))
        return s.path == splash ? std::nullopt : std::optional<QString>(splash);
    const bool isSignIn = access == SignInAccess::signInPage;
    // True for sign-in pages and open ones alike; the difference between them counts only once
    // there is a token.
    const bool isPublic = access != SignInAccess::signedIn;
    // The splash page has no special case here: its access decides, as for the other paths.
    if (!token)
        return isPublic ? std::nullopt : std::optional<QString>(QStringLiteral("/login"));
    // With a token present the check is over, so the splash page hands on to the main page.
    if (s.path == splash)
        return QStringLiteral("/");
    // Adding another account needs a sign-in page while a token exists, and mode=add is what
    // allows it. A missing mode is nullopt, which differs from "add", so a plain "/register" goes
    // to "/".
    if (isSignIn && s.queryValue(QStringLiteral("mode")) != QStringLiteral("add"))
        return QStringLiteral("/");
    return std::nullopt;
}
