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
    : QObject(parent)
{
}

ProviderContainer *globalProviderContainer()
{
    return globalSlot().data();
}

void setGlobalProviderContainer(ProviderContainer *container)
{
    globalSlot() = container;
}
