#pragma once

#include <QColor>
#include <QString>

#include <optional>

enum class DiagnosisStatus { good, weak, offline };

struct DiagnosisResult {
    DiagnosisStatus status = DiagnosisStatus::offline;
    // The HTTP probe's duration in milliseconds, also when it failed.
    int latency = 0;

    friend bool operator==(const DiagnosisResult &, const DiagnosisResult &) = default;
};

// What the three probes of one run found.
struct DiagnosisProbes {
    bool dnsOk = false;
    bool httpOk = false;
    bool socketOk = false;
    int latency = 0;
};

// The most an HTTP answer may take for the link to count as good.
inline constexpr int kGoodLatencyLimitMs = 450;

// Name resolution alone never makes a run good: it only tells weak from offline,
// since an answer can come through a proxy without a local resolver.
[[nodiscard]] DiagnosisResult diagnosisVerdict(const DiagnosisProbes &probes);

struct DiagnosisCardTexts {
    QString headline;
    QString pill;
    QString advice;
};

[[nodiscard]] DiagnosisCardTexts diagnosisCardTexts(const DiagnosisResult &result);

// The accent of the disk and the card: the run's own while it runs or before any result.
[[nodiscard]] QColor diagnosisAccent(bool diagnosing, const std::optional<DiagnosisResult> &result);
