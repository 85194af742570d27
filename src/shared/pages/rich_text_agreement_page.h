#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

class DocumentView;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One legal or rules text kept by the service as HTML under a configuration key.
class RichTextAgreementPage final : public QWidget {
    Q_OBJECT
public:
    struct Block {
        QString text;
        bool heading = false;
        bool operator==(const Block &) const = default;
    };

    RichTextAgreementPage(QString title, QString key, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QString content() const { return _content; }
    // What the body shows now: the spinner text, an empty notice or the blocks.
    [[nodiscard]] QString bodyNotice() const;
    [[nodiscard]] const QList<Block> &blocks() const { return _blocks; }
    // The web view of the narrow layout, while it shows the content.
    [[nodiscard]] DocumentView *webView() const;

    // The text a reply of the configuration endpoint carries.
    [[nodiscard]] static QString contentFromReply(const QJsonValue &reply);
    // The HTML as plain paragraphs and headings.
    [[nodiscard]] static QList<Block> buildHtmlContent(const QString &html);

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _fetchContent();
    void _render();
    // The narrow layout's web view with the content; false when it cannot show it.
    bool _showInWebView();

    QString _title;
    QString _key;
    bool _loading = true;
    QString _content;
    QList<Block> _blocks;
    QLabel *_notice = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
    DocumentView *_webView = nullptr;
    // Set once the engine failed here: the text rendering from then on.
    bool _webViewFailed = false;
    bool _webViewShown = false;
    bool _renderedForDesktop = false;
    bool _documentDark = false;
};
