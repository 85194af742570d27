#pragma once

#include "features/discover/models/poster_records.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// The moments endpoints. Stateless; every call but hasNoReadNotice lets the
// ApiException of a failed call reach the caller (the HTTP layer has toasted it).
// A reply of the wrong shape for a typed result fails the same way.
class MomentsApiService final {
public:
    static constexpr int kNoticePageSize = 20;

    // The page object ("records", "current", "pages"), or nothing when the reply has no data.
    // Without a user id the signed-in user's friends' feed; with one, that user's posts.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendMoments(std::optional<QString> friendUserId, int pageNo,
                                                                     int pageSize);
    // posterId is the author: the signed-in user.
    static QCoro::Task<> publishMoment(QString invitationText, QString invitationVideo, QString invitationVp,
                                       QString posterId);
    // The service flips the like; true when the post is now liked.
    static QCoro::Task<bool> toggleLikeMoment(QString posterId);
    // posterId is the post, discussantId the signed-in user, superiorId "0" on the post itself.
    // The created comment, or nothing when the reply has no data.
    static QCoro::Task<std::optional<PosterComment>> addMomentComment(QString discussText, QString discussantId,
                                                                     QString posterId, QString superiorId);
    static QCoro::Task<> deleteMomentComment(QString commentId);
    static QCoro::Task<> deleteMoment(QString id);
    // Whether unread moments notices exist. Never fails: a failed call is false.
    static QCoro::Task<bool> hasNoReadNotice();
    static QCoro::Task<std::optional<QJsonObject>> fetchMomentsNoticePage(int pageNo);
    static QCoro::Task<> clearMomentsNotice();
};
