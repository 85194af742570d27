// Also one bubble of an 8 MB text, bound as opening its chat binds it: its layout and first
// paint must fit a frame (16 ms), however long the text.
//
// Text bubbles with five inline emoji against the same bubbles without emoji: building
// (content, layout, first paint) and repainting 1,000 of them. The goal is at most 1.5x
// for the emoji: after the first frame a repaint costs a cached blit, not an rlottie
// render (the "renders" counter stays 0 on repaint).
#include "core/common/lottie_service.h"
#include "core/theme/app_themes.h"
#include "features/chat/widgets/chat_bubble.h"
#include "features/chat/widgets/chat_message_list_model.h"
#include "features/chat/widgets/chat_text_content.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kBubbles = 1000;

QString bubbleText(int i, bool withEmoji)
{
    // Same length either way: each emoji is swapped for two ordinary characters.
    const QStringList emoji{u"#憨笑;"_qs, u"\U0001F44D"_qs, u"\U0001F389"_qs, u"\u270C\uFE0F"_qs, u"\U0001F37A"_qs};
    const QStringList words{u"好的"_qs, u"收到"_qs, u"晚上"_qs, u"一起"_qs, u"吃饭"_qs};
    QString text = QStringLiteral("第%1条 今天天气不错").arg(i);
    for (int k = 0; k < 5; ++k)
        text += (withEmoji ? emoji.at(k) : words.at(k)) + QStringLiteral("出去走走");
    return text;
}

void paintAll(const std::vector<std::unique_ptr<ChatTextContent>> &views, QImage &canvas)
{
    for (const auto &view : views) {
        QPainter painter(&canvas);
        view->render(&painter);
    }
}

// Argument: 1 with emoji, 0 without. Content, layout and the first paint.
void BM_TextBubblesBuild(benchmark::State &state)
{
    const bool withEmoji = state.range(0) != 0;
    const AppThemeExtension &theme = AppThemes::lightTheme().ext;
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    const qint64 rendersBefore = LottieService::instance().renderCount();
    for (auto _ : state) {
        std::vector<std::unique_ptr<ChatTextContent>> views;
        views.reserve(kBubbles);
        for (int i = 0; i < kBubbles; ++i) {
            auto view = std::make_unique<ChatTextContent>();
            view->setMaximumTextWidth(260);
            view->setContent(QString::number(i), bubbleText(i, withEmoji), i % 2 == 0, theme);
            views.push_back(std::move(view));
        }
        paintAll(views, canvas);
        // What the event loop would have done meanwhile, before the rows go.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["renders"] = double(LottieService::instance().renderCount() - rendersBefore);
}
BENCHMARK(BM_TextBubblesBuild)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument: 1 with emoji, 0 without. A re-layout at another width and a repaint.
void BM_TextBubblesRepaint(benchmark::State &state)
{
    const bool withEmoji = state.range(0) != 0;
    const AppThemeExtension &theme = AppThemes::lightTheme().ext;
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::unique_ptr<ChatTextContent>> views;
    for (int i = 0; i < kBubbles; ++i) {
        auto view = std::make_unique<ChatTextContent>();
        view->setContent(QString::number(i), bubbleText(i, withEmoji), false, theme);
        views.push_back(std::move(view));
    }
    paintAll(views, canvas);
    const qint64 rendersBefore = LottieService::instance().renderCount();
    int width = 260;
    for (auto _ : state) {
        width = width == 260 ? 240 : 260;
        for (const auto &view : views)
            view->setMaximumTextWidth(width);
        paintAll(views, canvas);
        QCoreApplication::sendPostedEvents();
    }
    state.counters["renders"] = double(LottieService::instance().renderCount() - rendersBefore);
}
BENCHMARK(BM_TextBubblesRepaint)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The row's layout, the text view's content and one paint, for an 8 MB text.
void BM_HugeTextBubble(benchmark::State &state)
{
    QString huge;
    huge.reserve(4'200'000);
    for (int i = 0; huge.size() < 4'000'000; ++i)
        huge += QStringLiteral("line %1 of a very long paste, ").arg(i);
    ChatListRow row;
    row.message.messageId = QStringLiteral("huge");
    row.message.type = QStringLiteral("text");
    row.message.content = huge;
    const AppThemeExtension &theme = AppThemes::lightTheme().ext;
    QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
    QFont base;
    int n = 0;
    for (auto _ : state) {
        // Another width each time, so no measure is served from the cache.
        const ChatBubbleLayout l = ChatBubble::layout(row, {}, 700 + (++n % 200), base);
        ChatTextContent view;
        view.setMaximumTextWidth(l.textMaxWidth);
        view.setContent(QStringLiteral("huge%1").arg(n), l.text, false, theme);
        QPainter painter(&canvas);
        view.render(&painter);
        benchmark::DoNotOptimize(l.height);
    }
}
BENCHMARK(BM_HugeTextBubble)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
