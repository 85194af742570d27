#include "core/common/cardless_sound.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

bool listsSoundCards(const QByteArray &listing)
{
    // Each card starts a line with its index and its bracketed id; the empty listing says so in words.
    static const QRegularExpression card(QStringLiteral("^\\s*\\d+\\s+\\["),
                                         QRegularExpression::MultilineOption);
    return card.match(QString::fromUtf8(listing)).hasMatch();
}

void passOverCardlessSoundSinks()
{
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (cards.open(QIODevice::ReadOnly) && listsSoundCards(cards.readAll()))
        return;
    // The media back end reads this once, when it starts; later entries win.
    QByteArray ranks("alsasink:NONE,openalsink:NONE");
    if (const char *own = std::getenv("GST_PLUGIN_FEATURE_RANK"); own && *own)
        ranks += ',' + QByteArray(own);
    ::setenv("GST_PLUGIN_FEATURE_RANK", ranks.constData(), 1);
}
