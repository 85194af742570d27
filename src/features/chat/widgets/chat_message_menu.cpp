/*
 * Builds and shows the menu of a chat message and carries out actions such as copying, collecting
 * a sticker, saving media and opening a downloaded file. The menu only hands the picked action to
 * a callback, which decides what runs. Collecting, saving and downloading are coroutines that
 * check their input, hold a running key until they end and report the outcome as a toast. Opening
 * files and folders goes through replaceable functions kept for the whole process.
 */
#include "features/chat/widgets/chat_message_menu.h"

#include "core/common/clock.h"
#include "core/common/toast_util.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "shared/dialogs/modal_util.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/services/desktop_clipboard_util.h"
#include "shared/services/file_download_util.h"
#include "shared/widgets/app_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

using namespace ChatMessageMenuRules;

namespace {

const char *const kActionKey = "chatMessageAction";

QCoro::Task<bool> systemOpenQuestion(QWidget *context, QString fileName)
{
    const std::optional<bool> yes = co_await ModalUtil::showConfirmDialog(
        context, QStringLiteral("下载完成"), QStringLiteral("是否打开“%1”？").arg(fileName), QStringLiteral("打开"),
        QStringLiteral("取消"));
    // A dialog closed without an answer counts as no.
    co_return yes.value_or(false);
}

bool systemOpen(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The functions that reach the desktop, with the real ones as defaults, so a fresh Seams restores
// them all.
struct Seams {
    ChatMessageMenu::OpenQuestion openQuestion = systemOpenQuestion;
    ChatMessageMenu::OpenLocal openFile = systemOpen;
    ChatMessageMenu::OpenLocal showFolder = systemOpen;
};

Seams &seams()
{
    static Seams s;
    return s;
}

// Work still running under a key: a second tap does not start it again.
QSet<QString> &running()
{
    static QSet<QString> keys;
    return keys;
}

// Holds a key for as long as the object lives. As a local of a coroutine it survives each co_await
// and is released on any way out, including an exception. The set has no lock, so keys belong to
// one thread.
class RunningKey final {
public:
    explicit RunningKey(QString key)
        : _key(std::move(key))
        , _taken(!running().contains(_key))
    {
        if (_taken)
            running().insert(_key);
    }
    ~RunningKey()
    {
        // Only the holder removes the key; a refused second tap must not release the one still at
        // work.
        if (_taken)
            running().remove(_key);
    }
    RunningKey(const RunningKey &) = delete;
    RunningKey &operator=(const RunningKey &) = delete;
    [[nodiscard]] bool taken() const { return _taken; }

private:
    // Declared before _taken, whose initializer looks up the key already moved in here.
    QString _key;
    bool _taken;
};

QIcon entryIcon(const Entry &entry, bool dark, bool earpiece)
{
    QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(dark ? 0.7 : 0.87);
    // The icon shows the mode a tap switches to: the loudspeaker while the earpiece is in use, and
    // the other way round.
    if (entry.action == Action::voiceMode)
        return AppIcon::icon(earpiece ? QStringLiteral("volume_up") : QStringLiteral("phone_in_talk"),
                             ChatMessageMenu::kIconSize, ink);
    // A picture that cannot be loaded gives way to a drawn icon, in the destructive colour for a
    // destructive entry.
    const QPixmap picture(iconPath(entry.iconKey, dark));
    if (!picture.isNull())
        return QIcon(picture);
    return AppIcon::icon(entry.destructive ? QStringLiteral("delete") : QStringLiteral("extension"),
                         ChatMessageMenu::kIconSize, entry.destructive ? AppMenu::destructiveColor() : ink);
}

} // namespace

// Returns null for an empty list, so callers must check before showing it.
AppMenu *ChatMessageMenu::buildMenu(QWidget *context, const QList<Entry> &entries, bool earpiece)
{
    if (entries.isEmpty())
        return nullptr;
    const bool dark = isDarkMode(context);
    auto *menu = new AppMenu(kRowHeight, kIconSize, context);
    // The menu deletes itself on closing, so a pointer to it must not be used after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = menu->palette();
    const QColor surface = dark ? QColor(0xFF252739) : QColor(Qt::white);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, surface);
    QColor label = dark ? QColor(Qt::white) : QColor(Qt::black);
    if (!dark)
        label.setAlphaF(0.87);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, label);
    menu->setPalette(palette);
    QFont font = menu->font();
    font.setPixelSize(14);
    menu->setFont(font);
    for (const Entry &entry : entries) {
        QAction *a = menu->addEntry(entryIcon(entry, dark, earpiece), entry.label, entry.destructive);
        a->setProperty(kActionKey, int(entry.action));
    }
    return menu;
}

// Reads back the number buildMenu stored on the entry. An action without that property yields 0
// and so passes for whichever Action has that value; pass only entries of this menu.
Action ChatMessageMenu::actionOf(const QAction *action)
{
    return Action(action->property(kActionKey).toInt());
}

AppMenu *ChatMessageMenu::_showMessageMenu(QWidget *context, const QList<Entry> &entries, bool earpiece,
                                           QPoint position, std::function<void(Action)> chosen)
{
    AppMenu *menu = buildMenu(context, entries, earpiece);
    if (!menu)
        return nullptr;
    // Runs once the menu has closed, so a dialog it opens is not under the menu.
    QObject::connect(menu, &QMenu::triggered, context, [context, chosen](QAction *a) {
        // Read now, as the value: the QAction goes away with the menu, possibly before the queued
        // call runs.
        const Action action = actionOf(a);
        // Queued on context, so the call is dropped if that widget is destroyed first.
        QMetaObject::invokeMethod(context, [chosen, action] { chosen(action); }, Qt::QueuedConnection);
    });
    menu->popupInside(context ? context->window() : nullptr, position);
    return menu;
}

void ChatMessageMenu::copyText(const QString &text)
{
    QApplication::clipboard()->setText(text);
    ToastUtil::show(QStringLiteral("已复制文本"));
}

// Takes the text by value, as the coroutines here do, because a reference could dangle once the
// caller goes on during a co_await.
QCoro::Task<> ChatMessageMenu::copyImage(QString content)
{
    const QString address = copyImageAddress(content);
    if (address.isEmpty()) {
        ToastUtil::show(QStringLiteral("图片地址无效"));
        co_return;
    }
    ToastUtil::show(QStringLiteral("正在复制图片..."));
    const bool ok = co_await DesktopClipboardUtil::copyImageToClipboard(address);
    ToastUtil::show(ok ? QStringLiteral("已复制图片到剪贴板") : QStringLiteral("复制图片失败"));
}

QCoro::Task<> ChatMessageMenu::collectSticker(QString content)
{
    const std::optional<QString> body = collectedStickerContent(content);
    if (!body) {
        ToastUtil::show(QStringLiteral("添加失败: 表情内容无效"));
        co_return;
    }
    // The key is made from the extracted body, so two messages with the same sticker share it and
    // only one request runs at a time.
    const RunningKey key(QStringLiteral("sticker:") + *body);
    if (!key.taken())
        co_return;
    try {
        QJsonObject request;
        request.insert(QStringLiteral("content"), *body);
        co_await ApiClient::instance().post(QStringLiteral("/user/sticker/collect"), QJsonValue(request));
        ToastUtil::show(QStringLiteral("已添加到表情包"));
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("添加失败: ") + errorMessage(e));
    }
}

void ChatMessageMenu::toggleVoiceMode(ProviderContainer &ref)
{
    // The returned value is the mode now in force, true for the earpiece.
    const bool earpiece = voicePlayModeProvider(ref).toggleMode();
    ToastUtil::show(earpiece ? QStringLiteral("已切换为听筒播放模式") : QStringLiteral("已切换为扬声器播放模式"));
}

QCoro::Task<> ChatMessageMenu::_saveMediaToLocal(QWidget *context, QString type, QString content)
{
    const QString address = saveAddress(type, content);
    if (address.isEmpty() || !isWebAddress(address)) {
        ToastUtil::show(QStringLiteral("暂不支持保存此类型文件"));
        co_return;
    }
    // Taken before the dialog opens, so a second tap cannot bring up another one for the same
    // address. The prefix differs from that of a download, so saving and downloading one address
    // do not block each other.
    const RunningKey key(QStringLiteral("save:") + address);
    if (!key.taken())
        co_return;
    const QString proposed =
        FileDownloadUtil::safeBaseName(proposedSaveName(type, address, Clock::current().nowMs()));
    const QString path = co_await SavePathDialog::ask(context, QStringLiteral("选择保存位置"), proposed);
    // An empty path means no place was chosen: it ends without a toast and frees the key.
    if (path.isEmpty())
        co_return;
    ToastUtil::show(QStringLiteral("开始保存..."));
    try {
        co_await FileDownloadUtil::download(QUrl(address), path);
        ToastUtil::show(QStringLiteral("保存成功"));
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("保存失败: ") + errorMessage(e));
    }
}

QCoro::Task<> ChatMessageMenu::_downloadAndOpenFile(QWidget *context, QString content)
{
    const QString address = downloadAddress(content);
    if (address.isEmpty() || !isWebAddress(address)) {
        ToastUtil::show(QStringLiteral("文件地址无效"));
        co_return;
    }
    // Held through the question at the end too, so tapping the same file again does nothing until
    // it is answered.
    const RunningKey key(QStringLiteral("download:") + address);
    if (!key.taken())
        co_return;
    // The widget may be gone by the time the download ends; the guard then turns null and the
    // question is asked without a parent.
    QPointer<QWidget> guard(context);
    const QString name = FileDownloadUtil::safeBaseName(downloadFileName(content, Clock::current().nowMs()));
    const QString path = FileDownloadUtil::uniquePath(FileDownloadUtil::downloadFolder(), name);
    ToastUtil::show(QStringLiteral("开始下载文件..."));
    try {
        co_await FileDownloadUtil::download(QUrl(address), path);
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("下载失败: ") + errorMessage(e));
        co_return;
    }
    // Programs and launchers are never started from a chat: their folder is shown instead.
    if (FileDownloadUtil::isLaunchable(path)) {
        ToastUtil::show(QStringLiteral("下载完成，已打开所在文件夹"));
        seams().showFolder(QFileInfo(path).absolutePath());
        co_return;
    }
    // The functions are looked up at the moment of use, so one replaced during a download already
    // applies here. Answering no leaves the file in the download folder.
    const bool open = co_await seams().openQuestion(guard, QFileInfo(path).fileName());
    if (open && !seams().openFile(path))
        ToastUtil::show(QStringLiteral("无法打开文件: 系统没有可打开此文件的程序"));
}

void ChatMessageMenu::setSaveDialog(SaveDialog dialog)
{
    SavePathDialog::setAsk(std::move(dialog));
}

void ChatMessageMenu::setOpenQuestion(OpenQuestion question)
{
    seams().openQuestion = std::move(question);
}

void ChatMessageMenu::setOpenFile(OpenLocal open)
{
    seams().openFile = std::move(open);
}

void ChatMessageMenu::setShowFolder(OpenLocal show)
{
    seams().showFolder = std::move(show);
}

// Puts the default functions back and clears the save dialog override, which SavePathDialog keeps
// and a fresh Seams would not reach.
void ChatMessageMenu::resetSeams()
{
    seams() = Seams();
    SavePathDialog::setAsk({});
}
