/*
 * Builds the state container and keeps one process-wide pointer to it, which reads null before it
 * is set and again once that container is destroyed.
 */
#include "core/common/provider_container.h"

#include <QPointer>

namespace {
QPointer<ProviderContainer> &globalSlot()
{
    static QPointer<ProviderContainer> slot;
    return slot;
}
} // namespace

ProviderContainer::ProviderContainer(QObject *parent)
    : ProviderContainer(std::nullopt, parent)
{
}

// A token of nothing becomes "checking" here, so authTokenProvider does not start in the
// signed-out state.
ProviderContainer::ProviderContainer(std::optional<QString> initialToken, QObject *parent)
    : QObject(parent)
    , _initialToken(initialToken ? std::move(initialToken) : std::optional<QString>(QString::fromLatin1(kCheckingToken)))
    , authTokenProvider(_initialToken)
{
}

// Holders go in no particular order; each must not touch another in its destructor.
ProviderContainer::~ProviderContainer() = default;

ProviderContainer *globalProviderContainer()
{
    return globalSlot().data();
}

void setGlobalProviderContainer(ProviderContainer *container)
{
    globalSlot() = container;
}
