/*
 * Grades the outcomes of three probes and a latency as good, weak or offline, then maps that grade
 * to the card's texts and the accent colour. The functions keep no state and depend on their
 * arguments alone.
 */
#include "features/message/models/network_diagnosis_rules.h"

DiagnosisResult diagnosisVerdict(const DiagnosisProbes &probes)
{
    DiagnosisStatus status = DiagnosisStatus::offline;
    // Good needs both HTTP and socket within the limit: 450 ms still passes, 451 ms is weak, and
    // so is a fast run whose socket failed.
    if (probes.socketOk && probes.httpOk && probes.latency <= kGoodLatencyLimitMs)
        status = DiagnosisStatus::good;
    else if (probes.dnsOk || probes.httpOk || probes.socketOk)
        status = DiagnosisStatus::weak;
    return {status, probes.latency};
}

DiagnosisCardTexts diagnosisCardTexts(const DiagnosisResult &result)
{
    const QString latency = QString::number(result.latency) + QStringLiteral(" ms");
    switch (result.status) {
    case DiagnosisStatus::good:
        return {QStringLiteral("网络极速畅通"), latency, QStringLiteral("服务器与 Socket 通道连接优良")};
    case DiagnosisStatus::weak:
        return {QStringLiteral("当前网络信号较弱"), latency, QStringLiteral("延迟较大，建议切换 Wi-Fi 或 5G 网络")};
    case DiagnosisStatus::offline:
        break;
    }
    return {QStringLiteral("网络连接彻底断开"), QStringLiteral("超时 ∞"), QStringLiteral("请检查系统网络、蜂窝移动数据或代理 VPN")};
}

QColor diagnosisAccent(bool diagnosing, const std::optional<DiagnosisResult> &result)
{
    // Tested before the status, so a repeated run doesn't keep the colour of the previous result.
    if (diagnosing || !result)
        return QColor(0x00, 0xE5, 0xFF);
    switch (result->status) {
    case DiagnosisStatus::good:
        return QColor(0x00, 0xF5, 0xD4);
    case DiagnosisStatus::weak:
        return QColor(0xFF, 0xB7, 0x03);
    case DiagnosisStatus::offline:
        break;
    }
    return QColor(0xFF, 0x00, 0x55);
}
