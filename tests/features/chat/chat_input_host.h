/*
 * Wires a ChatInputBar to plain fields so that a test can drive the bar with real key events and
 * read what came out. Signals from the bar change the host's flags, draft or records, and for the
 * three panel toggles apply() then pushes the flags back down. The draft, flags and records belong
 * to the host, so they outlive each bar that rebuild() replaces.
 */
#pragma once

#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/chat/widgets/chat_text_controller.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// A window that plays the chat screen around one composer: it owns the draft and the
// three panel flags (kept exclusive as the screen keeps them), records every send and
// action in order, and clears the draft when it sends the text.
class ChatInputHost final : public QWidget {
public:
    explicit ChatInputHost(int width = 1000, bool isGroup = false)
    {
        resize(width, 640);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height, so the bar added after it by rebuild() sits at the
        // bottom edge.
        _column->addStretch(1);
        ToastUtil::navigatorKey().attach(this);
        show();
        rebuild(isGroup);
    }
    // The key is reached through a static call and outlives this window, so it has to let go of
    // the window here.
    ~ChatInputHost() override { ToastUtil::navigatorKey().detach(); }

    // A composer built anew over the same draft, as the screen does when its flags change.
    void rebuild(bool isGroup)
    {
        // Null on the first call, which delete accepts. Later the old bar takes its connections
        // and layout place with it, so a pointer from an earlier field() call dangles after a
        // rebuild.
        delete bar;
        bar = new ChatInputBar(ref, &draft, this);
        _column->addWidget(bar);
        bar->setGroup(isGroup);
        // The flags go in before the connections below exist, so nothing the setters emit can
        // reach the handlers.
        apply();
        QObject::connect(bar, &ChatInputBar::sendImageRequested, this,
                         [this](const QString &path) { sent << QStringLiteral("image:") + path; });
        QObject::connect(bar, &ChatInputBar::sendTextRequested, this, [this] {
            // The text is recorded before the clear, which would otherwise leave an empty entry.
            sent << QStringLiteral("text:") + draft.text();
            draft.clear();
        });
        QObject::connect(bar, &ChatInputBar::attachmentToggled, this, [this](bool open) {
            attachmentOpen = open;
            if (open)
                emojiOpen = false;
            apply();
        });
        QObject::connect(bar, &ChatInputBar::emojiToggled, this, [this](bool open) {
            emojiOpen = open;
            if (open)
                attachmentOpen = false;
            apply();
        });
        QObject::connect(bar, &ChatInputBar::voiceToggled, this, [this](bool on) {
            voiceMode = on;
            if (on)
                attachmentOpen = emojiOpen = false;
            apply();
        });
        QObject::connect(bar, &ChatInputBar::attachmentActionTriggered, this,
                         [this](const QString &action) { actions << action; });
        QObject::connect(bar, &ChatInputBar::atTriggered, this, [this] { ++atCount; });
        QObject::connect(bar, &ChatInputBar::cancelQuoteRequested, this, [this] { ++quoteCancels; });
        QObject::connect(bar, &ChatInputBar::emojiSelected, this, [this](const QString &emoji) {
            // The screen's insertion: the emoji takes the selection's place, the caret follows it.
            const int start = draft.selectionStart();
            // With "abcd", 1 to 3 selected and an emoji of two UTF-16 units, "bc" is replaced and
            // both ends of the selection land on 3, just before "d".
            QString text = draft.text();
            text.replace(start, draft.selectionEnd() - start, emoji);
            draft.setValue(text, start + int(emoji.size()), start + int(emoji.size()));
        });
        QObject::connect(bar, &ChatInputBar::stickerSelected, this,
                         [this](const QJsonObject &sticker) { stickers << sticker; });
        bar->show();
        QCoreApplication::processEvents();
    }

    void apply()
    {
        bar->setAttachmentOpen(attachmentOpen);
        bar->setEmojiOpen(emojiOpen);
        bar->setVoiceMode(voiceMode);
    }

    [[nodiscard]] QTextEdit *field() const { return bar->field(); }
    void focusField()
    {
        // A field gets keyboard focus only in the active window, so activation comes first.
        activateWindow();
        bar->focusField();
    }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field(), key, modifiers); }
    [[nodiscard]] static QString toast()
    {
        const ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }

    ProviderContainer ref;
    ChatTextController draft;
    ChatInputBar *bar = nullptr;
    bool attachmentOpen = false;
    bool emojiOpen = false;
    bool voiceMode = false;
    QStringList sent;
    QStringList actions;
    QList<QJsonObject> stickers;
    int atCount = 0;
    int quoteCancels = 0;

private:
    QVBoxLayout *_column = nullptr;
};
