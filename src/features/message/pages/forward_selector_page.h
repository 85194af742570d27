#pragma once

#include "features/message/models/forward_target_rules.h"
#include "features/message/services/forward_service.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

class ForwardTargetDelegate;
class ForwardTargetModel;
class PageRegistry;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

// "/forward_selector": where picked messages or a contact card go. Lists the account's
// conversations, groups and friends, searches them, forwards to one after a confirmation or
// to several picked in multi-select; the forwarding run closes it.
class ForwardSelectorPage final : public QWidget {
    Q_OBJECT
public:
    ForwardSelectorPage(ProviderContainer &ref, ForwardRequest request, PageNavigation navigation,
                        QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] ForwardTargetModel *model() const { return _model; }
    [[nodiscard]] QPushButton *actionButton() const { return _action; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isSending() const { return _sending; }
    [[nodiscard]] bool isMultiSelect() const { return _multiSelect; }
    [[nodiscard]] const QStringList &selectedKeys() const { return _selected; }

    // A tap on a shown row: toggles it in multi-select, else asks to send to it.
    void tapRow(int row);

private:
    QCoro::Task<> _loadData();
    void _onSearchChanged();
    void _onToggleSelection(const QString &key);
    void _onAction();
    void _onConfirmBatch();
    QCoro::Task<> _sendToSingle(forward_targets::Target target);
    QCoro::Task<> _forward(QStringList keys);
    [[nodiscard]] QWidget *_confirmBody(const forward_targets::Target &target) const;
    [[nodiscard]] QString _me() const;
    void _refresh();

    ProviderContainer &_ref;
    ForwardRequest _request;
    PageNavigation _nav;
    QList<forward_targets::Target> _all;
    forward_targets::IncrementalSearch _searchState;
    QStringList _selected;
    bool _loading = true;
    bool _multiSelect = false;
    bool _sending = false;
    QLabel *_title = nullptr;
    QPushButton *_action = nullptr;
    QLineEdit *_search = nullptr;
    QStackedWidget *_body = nullptr;
    QListView *_list = nullptr;
    ForwardTargetModel *_model = nullptr;
    ForwardTargetDelegate *_delegate = nullptr;
};

// The picker's route: it reads the messages, the source, the kind and the card fields its
// openers pass.
void registerForwardSelectorRoute(PageRegistry &registry, ProviderContainer &ref);
