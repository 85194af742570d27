#pragma once

#include "shared/navigation/page_navigation.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <optional>

class ChatHistoryDetailDelegate;
class ChatHistoryDetailModel;
class ChatHistoryDetailView;
class PageRegistry;
class ProviderContainer;
class QLabel;
class QToolButton;

// The messages inside a merged chat record, each under its sender's name and drawn by kind.
// Pictures, videos and cards open their screens; voice notes play here, one at a time
// through the program's voice player, and stop when the page goes.
class ChatHistoryDetailPage final : public QWidget {
    Q_OBJECT
public:
    ChatHistoryDetailPage(ProviderContainer &ref, QString title, QVariantList list, PageNavigation navigation = {},
                          QWidget *parent = nullptr);
    ~ChatHistoryDetailPage() override;

    [[nodiscard]] QString title() const;
    [[nodiscard]] ChatHistoryDetailModel &model() const { return *_model; }
    [[nodiscard]] ChatHistoryDetailView *view() const { return _view; }
    [[nodiscard]] QToolButton *backButton() const { return _back; }
    [[nodiscard]] QWidget *titleWidget() const { return _title; }

    // The voice source started last while it plays; nothing otherwise.
    [[nodiscard]] std::optional<QString> playingSource() const;
    // What a tap on the row's content does.
    void activate(int row);

private:
    void _playVoice(const QString &source);
    void _onPlayingChanged();
    void _onStopped(const QString &id);
    [[nodiscard]] QString _voiceId(const QString &source) const;
    [[nodiscard]] bool _isOwnId(const std::optional<QString> &id) const;
    void _syncDelegate();

    QPointer<ProviderContainer> _ref;
    QString _titleText;
    PageNavigation _navigation;
    QString _voicePrefix;
    std::optional<QString> _startedSource;
    bool _playing = false;

    ChatHistoryDetailModel *_model = nullptr;
    ChatHistoryDetailDelegate *_delegate = nullptr;
    ChatHistoryDetailView *_view = nullptr;
    QToolButton *_back = nullptr;
    QWidget *_title = nullptr;
};

// Attaches the record viewer to "/chat_history_detail".
void registerChatHistoryDetailRoute(PageRegistry &registry, ProviderContainer &ref);
