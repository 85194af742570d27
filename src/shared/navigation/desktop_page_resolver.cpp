#include "shared/navigation/desktop_page_resolver.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
QHash<QString, DesktopPageResolver::PageFactory> &factories()
{
    static QHash<QString, DesktopPageResolver::PageFactory> table;
    return table;
}

DesktopPageResolver::ArgumentsReader &reader()
{
    static DesktopPageResolver::ArgumentsReader r;
    return r;
}

struct ParsedLocation {
    QString path;
    QUrlQuery query;
};

ParsedLocation parse(const QString &location)
{
    const QUrl url(location);
    return {url.path(), QUrlQuery(url)};
}

void defaultText(QVariantMap &args, const QUrlQuery &query, const QString &key, const QString &fallback)
{
    if (!query.hasQueryItem(key))
        args.insert(key, fallback);
}
} // namespace

const QStringList &DesktopPageResolver::knownPaths()
{
    static const QStringList paths = [] {
        QStringList p;
        for (const char *path :
             {"/favorites", "/about_us", "/complaint_history", "/account_security", "/settings", "/my_qr_code",
              "/batch_manage", "/blacklist", "/mall", "/vip_center", "/user_profile", "/font_size",
              "/privacy_settings", "/find_me_method", "/add_me_method", "/moments_permissions",
              "/privacy_friend_select", "/manage_friends", "/manage_groups", "/manage_offline_friends",
              "/clear_friends", "/clear_banned_groups", "/edit_profile", "/bind_phone", "/real_name_auth",
              "/change_password", "/switch_account", "/my_goods", "/my_premium_numbers", "/premium_number_search",
              "/premium_number_category", "/premium_number_detail", "/my_goods_detail", "/purchase_history",
              "/order_record", "/edit_remark", "/complaint_initiate", "/complaint_detail", "/complaint_info",
              "/orvane_meeting", "/orvane_meeting_member", "/zorvin", "/my_zorvin_messages", "/publish_post",
              "/security_academy", "/scan_qr", "/new_friends", "/group_applications", "/system_announcement",
              "/chat_system", "/chat_system_content", "/add_friend", "/create_group", "/group_info",
              "/group_notice_list", "/friend_group_select", "/user_settings", "/forward_selector",
              "/friend_selector", "/search_chat_history", "/recharge", "/recharge_success", "/bill",
              "/orvane_invite", "/orvane_invite_code", "/agreement", "/set_pay_password", "/moments_range",
              "/photo_viewer", "/video_player"})
            p << QString::fromLatin1(path);
        return p;
    }();
    return paths;
}

void DesktopPageResolver::setPageFactory(const QString &path, PageFactory factory)
{
    if (factory)
        factories().insert(path, std::move(factory));
    else
        factories().remove(path);
}

void DesktopPageResolver::clearPageFactories()
{
    factories().clear();
}

void DesktopPageResolver::setArgumentsReader(ArgumentsReader r)
{
    reader() = std::move(r);
}

std::optional<QVariantMap> DesktopPageResolver::argumentsFor(const QString &location, const QVariant &extra)
{
    const ParsedLocation loc = parse(location);
    if (!knownPaths().contains(loc.path))
        return std::nullopt;
    QVariantMap args;
    if (reader()) {
        if (auto fromTable = reader()(location, extra))
            args = *fromTable;
    }
    const QUrlQuery &q = loc.query;
    const QString &path = loc.path;
    if (path == QLatin1String("/favorites")) {
        args.remove(QStringLiteral("targetSessionId"));
    } else if (path == QLatin1String("/user_profile")) {
        args.insert(QStringLiteral("source"), 1);
    } else if (path == QLatin1String("/premium_number_category")) {
        defaultText(args, q, QStringLiteral("name"), QStringLiteral("靓号分类"));
    } else if (path == QLatin1String("/premium_number_detail")) {
        defaultText(args, q, QStringLiteral("number"), QString());
    } else if (path == QLatin1String("/chat_system_content")) {
        defaultText(args, q, QStringLiteral("title"), QStringLiteral("详情"));
    } else if (path == QLatin1String("/group_info")) {
        // Only "id": the desktop has no "groupId" fallback.
        args.insert(QStringLiteral("groupId"),
                    q.hasQueryItem(QStringLiteral("id")) ? q.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded)
                                                         : QString());
    } else if (path == QLatin1String("/agreement")) {
        defaultText(args, q, QStringLiteral("title"), QStringLiteral("协议"));
    }
    return args;
}

UnknownRoutePage::UnknownRoutePage(const QString &path, QWidget *parent)
    : QWidget(parent)
    , _label(new QLabel(this))
{
    setObjectName(QStringLiteral("UnknownRoutePage"));
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setWordWrap(true);
    _label->setText(QStringLiteral("未知路由: ") + path);
    auto *box = new QVBoxLayout(this);
    box->addWidget(_label);
}

QWidget *getPageForRoute(const QString &location, const QVariant &extra)
{
    const ParsedLocation loc = parse(location);
    const std::optional<QVariantMap> args = DesktopPageResolver::argumentsFor(location, extra);
    const auto it = factories().constFind(loc.path);
    if (!args || it == factories().constEnd())
        return new UnknownRoutePage(loc.path);
    if (QWidget *page = (*it)(*args))
        return page;
    return new UnknownRoutePage(loc.path);
}
