/*
 * Places a proxy over the file dialog's model that rewrites the displayed size and date in the
 * default QLocale and leaves all other data as it was.
 */
#include "shared/dialogs/file_dialog_locale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The file system model's size and date columns.
constexpr int kSizeColumn = 1;
constexpr int kTimeColumn = 3;

class ClientLocaleColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kTimeColumn)) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                // The index belongs to the proxy; the file system model only understands its own,
                // so it is mapped first.
                const QModelIndex source = mapToSource(index);
                if (index.column() == kTimeColumn)
                    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
                // Directories fall through to the model's own text, as does everything when the
                // source is not a QFileSystemModel.
                if (!files->isDir(source))
                    return QLocale().formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void showInClientLocale(QFileDialog &dialog)
{
    dialog.setLocale(QLocale());
    // Parented to the dialog, so the proxy is deleted with it.
    dialog.setProxyModel(new ClientLocaleColumns(&dialog));
}
