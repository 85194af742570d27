#pragma once

#include "core/common/provider.h"

#include <QObject>

// The state container of one window's program. State holders live as long as it.
class ProviderContainer final : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(QObject *parent = nullptr);

    // Review-mode switch from the version-check document: 0 off, 1 on.
    // Never reset by sign-out.
    StateProvider<int> isLaunchProvider{0};
};

// The main window's container; null until the entry creates it.
ProviderContainer *globalProviderContainer();
void setGlobalProviderContainer(ProviderContainer *container);
