#pragma once

#include <QCoroTask>
#include <QString>

class ProviderContainer;

// The remote review switch. The build's own review version: the switch is on
// only when the version-check document names it.
inline constexpr const char *kLocalReviewVersion = "2";

// Reads the version-check document and sets isLaunchProvider; failures leave
// it as it was. The address defaults to this platform's document.
QCoro::Task<> fetchIsLaunchConfig(ProviderContainer *container);
QCoro::Task<> fetchIsLaunchConfig(ProviderContainer *container, QString checkUrl);
