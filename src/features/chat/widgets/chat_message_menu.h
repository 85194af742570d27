#pragma once

#include "features/chat/models/chat_message_menu_rules.h"
#include "shared/dialogs/save_path_dialog.h"

#include <QCoroTask>
#include <QPoint>
#include <QString>

#include <functional>

class AppMenu;
class QAction;
class ProviderContainer;
class QWidget;

// The message menu and the actions a row carries out itself: copying, saving
// and downloading media, collecting a sticker and switching the voice output.
// Everything else the menu offers goes back to the chat screen.
class ChatMessageMenu final {
public:
    ChatMessageMenu() = delete;

    static constexpr int kRowHeight = 38;
    static constexpr int kIconSize = 18;

    // A menu of the entries, each action carrying its ChatMessageMenuRules::Action;
    // deleted when closed. Null for no entries.
    [[nodiscard]] static AppMenu *buildMenu(QWidget *context, const QList<ChatMessageMenuRules::Entry> &entries,
                                            bool earpiece);
    // Shows it inside the window, anchored at position; chosen runs after the menu closes.
    static AppMenu *_showMessageMenu(QWidget *context, const QList<ChatMessageMenuRules::Entry> &entries,
                                     bool earpiece, QPoint position,
                                     std::function<void(ChatMessageMenuRules::Action)> chosen);
    [[nodiscard]] static ChatMessageMenuRules::Action actionOf(const QAction *action);

    // ---- the row's own actions; each reports only through toasts and never throws
    static void copyText(const QString &text);
    static QCoro::Task<> copyImage(QString content);
    static QCoro::Task<> collectSticker(QString content);
    static void toggleVoiceMode(ProviderContainer &ref);
    static QCoro::Task<> _saveMediaToLocal(QWidget *context, QString type, QString content);
    static QCoro::Task<> _downloadAndOpenFile(QWidget *context, QString content);

    // ---- seams; the defaults are the system's dialogs and desktop services
    // The chosen path, empty when cancelled.
    using SaveDialog = SavePathDialog::Ask;
    // True when the user wants the downloaded file opened.
    using OpenQuestion = std::function<QCoro::Task<bool>(QWidget *context, QString fileName)>;
    // Hands a local file or folder to the system; false when that failed.
    using OpenLocal = std::function<bool(const QString &path)>;
    static void setSaveDialog(SaveDialog dialog);
    static void setOpenQuestion(OpenQuestion question);
    static void setOpenFile(OpenLocal open);
    static void setShowFolder(OpenLocal show);
    static void resetSeams();
};
