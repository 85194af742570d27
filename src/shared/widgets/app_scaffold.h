#pragma once

#include "shared/navigation/responsive_util.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// The plain title bar: a centred title and a back button when the page can go back.
class CustomAppBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit CustomAppBar(QString title, QColor background = {}, double elevation = 0.5, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] bool showsBack() const;
    [[nodiscard]] QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    QColor _background;
    double _elevation;
};

struct AppScaffoldOptions {
    QColor background;
    bool showTopBackground = false;
    double topBackgroundHeightFactor = 0.2;
    bool constrainOnDesktop = true;
};

// The frame of a page: optional bar, body, top background picture, and on
// desktop widths a body at most 420 wide, centred.
class AppScaffold final : public QWidget, public EndDrawerHost {
    Q_OBJECT
public:
    static constexpr int kDesktopBodyWidth = 420;

    using Options = AppScaffoldOptions;

    AppScaffold(QWidget *body, QWidget *appBar = nullptr, Options options = {}, QWidget *parent = nullptr);

    // For pages that paint their own frame, so their top matches a scaffold's.
    static void paintTopBackground(QPainter &painter, QRect area);

    [[nodiscard]] QWidget *body() const { return _body; }
    // An end-side drawer over the page, closed at first.
    void setEndDrawer(QWidget *drawer, std::function<void(bool)> onChanged = {});
    void openEndDrawer();
    void closeEndDrawer() override;
    [[nodiscard]] bool isEndDrawerOpen() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> _body;
    QPointer<QWidget> _appBar;
    Options _options;
    QPointer<QWidget> _drawer;
    std::function<void(bool)> _drawerChanged;
};

// The search field over its background picture, with a hint layer shown only
// while the field is unfocused and empty.
class SearchBarWidget final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hintText;
        std::function<void()> onSearch;
        std::function<void(const QString &)> onChanged;
        bool showSearchButton = false;
        bool contactsStyle = false;
        bool centerHint = false;
    };

    SearchBarWidget(QLineEdit *field, Options options, QWidget *parent = nullptr);

    [[nodiscard]] bool isHintShown() const;
    [[nodiscard]] QString backgroundAsset() const;
    [[nodiscard]] QWidget *searchButton() const { return _button; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> _field;
    Options _options;
    QWidget *_hint;
    QWidget *_button = nullptr;
    bool _hasFocus = false;
};
