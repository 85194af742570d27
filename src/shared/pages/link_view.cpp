/*
 * Looks up the link view's factory by name in the engine's module; null when the lookup finds
 * none.
 */
#include "shared/pages/link_view.h"

#include "shared/pages/web_view_module.h"

LinkView *LinkView::create(QWidget *parent)
{
    const auto create = reinterpret_cast<CreateLinkView>(web_view_module::resolve(kCreateLinkViewSymbol));
    return create ? create(parent) : nullptr;
}
