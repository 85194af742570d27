#pragma once

#include "core/database/tables.h"
#include "features/group/services/group_api_service.h"

#include <QString>

#include <optional>

// The rules of the edit-group-info form.
namespace GroupEditRules {

constexpr int kMaxLength = 20;

// Characters as the user sees them (an emoji is one).
[[nodiscard]] int perceivedLength(const QString &text);
// At most `max` perceived characters, cut at a character boundary.
[[nodiscard]] QString capPerceived(const QString &text, int max = kMaxLength);

struct Form {
    QString name;
    QString remark;
    QString nickname;
    QString headImage;
    QString headImageThumb;
};

// The first refusal of the trimmed texts, in the form's order, counted in UTF-16 units: nothing when all pass.
[[nodiscard]] std::optional<QString> refusal(const Form &form);
// An empty remark is sent (it clears the remark); an empty nickname or avatar is left out.
[[nodiscard]] GroupUpdate changes(const Form &form);
// The copies written back after the service accepted; an empty name or avatar keeps the stored one.
[[nodiscard]] SessionEntity updatedSession(SessionEntity row, const Form &form);
[[nodiscard]] GroupSummaryEntity updatedSummary(GroupSummaryEntity row, const Form &form);

} // namespace GroupEditRules
