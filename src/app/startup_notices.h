#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Notices about the local storage the user must read once: raised while the
// window starts, they wait for its first page, then show one after another.
class StartupNotices final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDamagedStore = "本地数据已损坏，已重新建立；聊天记录将从服务器重新获取";
    // Raised each time the disk turns full; messages come again from the server once it has room.
    static constexpr const char *kStoreFull = "磁盘空间不足，新消息无法保存到本地；请清理磁盘空间";
    // Raised once the store cannot be written at all; the session goes on without it.
    static constexpr const char *kStoreUnwritable = "本地数据目录无法写入，消息不会保存到本机；请检查该目录的权限";
    // Long enough for the toast before it to be read.
    static constexpr int kSpacingMs = 2300;

    explicit StartupNotices(QObject *parent = nullptr);

    void raise(const QString &text);
    // The first page is up: what waited shows now.
    void setReady();

    [[nodiscard]] const QStringList &shown() const { return _shown; }

private:
    void _showNext();

    bool _ready = false;
    bool _showing = false;
    QStringList _pending;
    QStringList _shown;
};
