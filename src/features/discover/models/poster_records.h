#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The moments records as the service sends them. Every parser reads texts and
// counts tolerantly, but throws json::TypeError when a list of records holds
// an element that is not an object: the caller treats that as a failed load.

// One user who liked a post.
struct PosterInteractUserVO {
    QString id;
    QString nickName;
    QString avatar;

    [[nodiscard]] static PosterInteractUserVO fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One comment, with the replies the service nests under it.
struct PosterComment {
    QString id;
    QString discussantId;
    // "0" for a comment on the post itself.
    QString superiorId;
    QString createTime;
    QString discussText;
    QString discussImages;
    // The post the comment belongs to.
    QString posterId;
    QString nickName;
    QString avatar;
    QList<PosterComment> children;

    [[nodiscard]] static PosterComment fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One post.
struct PosterDTO {
    QString id;
    // The author.
    QString posterId;
    QString invitationText;
    // A JSON list of image URLs, or a comma-separated one; read through images().
    QString invitationVp;
    QString invitationVideo;
    QString createTime;
    QString updateTime;
    qint64 likesNumber = 0;
    qint64 commentsNumber = 0;
    qint64 quantityNumber = 0;
    QString issueCity;
    bool isLiked = false;
    QString nickName;
    QString avatar;
    std::optional<QString> avatarFrameUrl;
    QList<PosterInteractUserVO> likeUsers;
    QList<PosterComment> posterComments;
    // 0 none, 1 VIP, 2 SVIP, 3 the top tier.
    qint64 vipStatus = 0;
    // 1: the author's account number is a premium number.
    qint64 isBfType = 0;
    std::optional<QString> beautifulMark;

    // Computed from invitationVp on every call, so an edit of it shows at once.
    [[nodiscard]] QStringList images() const;

    [[nodiscard]] static PosterDTO fromJson(const QJsonObject &json);
    // Everything fromJson reads but the avatar frame.
    [[nodiscard]] QJsonObject toJson() const;
};

// One page of posts.
struct PosterPageResult {
    QList<PosterDTO> records;
    qint64 current = 0;
    qint64 pages = 0;

    [[nodiscard]] bool hasMore() const { return current < pages; }

    [[nodiscard]] static PosterPageResult fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};
